#pragma once
// Sound through the default SDL2 output device. At the start of every frame it mixes the playing
// sources for the game time that passed since the previous frame, at the device's rate, and
// queues the samples; so play positions, ends and loops follow game time exactly as in the
// headless output, and the device hears them a short, bounded delay later (kLeadSeconds to
// kMaxQueuedSeconds).
#include <memory>
#include <vector>

#include "platform/audio/AudioOutput.h"

namespace platform::render {

class SdlAudioOutput : public AudioOutput {
 public:
  /// Most audio kept waiting for the device, in seconds; a run ahead of real time drops the rest.
  static constexpr double kMaxQueuedSeconds = 0.25;
  /// Silence put ahead of the mix whenever the device has run dry, so that frames of uneven
  /// length do not leave gaps, in seconds.
  static constexpr double kLeadSeconds = 0.05;

  /// Opens the default output device (the SDL audio subsystem must be initialised); nullptr, with
  /// `error` saying why, when there is none.
  static std::unique_ptr<SdlAudioOutput> Open(std::string& error);
  ~SdlAudioOutput() override;
  SdlAudioOutput(const SdlAudioOutput&) = delete;
  SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

  /// Device sample rate in hertz and channel count.
  int Rate() const { return rate_; }
  int Channels() const { return channels_; }
  /// Seconds of audio queued and not yet taken by the device.
  double QueuedSeconds() const;

  /// Mixes and queues the game time since the previous frame.
  void BeginFrame() override;

 private:
  SdlAudioOutput(unsigned device, int rate, int channels);
  unsigned device_;
  int rate_;
  int channels_;
  double lastGameTime_;
  double carryFrames_ = 0.0;  // the fraction of a device frame not yet mixed
  std::vector<float> buffer_;
};

}  // namespace platform::render
