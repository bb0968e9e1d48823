#pragma once
// Sound and microphone of a desktop run, joined to an engine: the SDL2 output and the default
// SDL2 capture device (MicrophoneSdlDevice) when the machine has them; otherwise it says so once
// in the log and uses the headless output's clock and a silent microphone, so the run goes on
// unchanged.
#include <memory>

#include "platform/audio/AudioOutput.h"
#include "platform/audio/Microphone.h"
#include "platform/scene/Engine.h"

namespace platform::render {

class DesktopAudio {
 public:
  /// Sets up the output and, with `microphone`, the microphone service on `engine` (which must
  /// outlive this object).
  explicit DesktopAudio(Engine& engine, bool microphone = true);
  ~DesktopAudio();
  DesktopAudio(const DesktopAudio&) = delete;
  DesktopAudio& operator=(const DesktopAudio&) = delete;

  /// True when a sound device plays the mix; false on the silent fallback.
  bool HasSoundDevice() const { return soundDevice_; }
  /// True when the microphone service records a real input device.
  bool HasMicrophoneDevice() const { return microphoneDevice_; }
  /// The output that moves the play positions (the SDL device or the silent clock).
  AudioOutput& Output() { return *output_; }
  /// The microphone service of the run, or nullptr when it was not asked for.
  Microphone* GetMicrophone() { return microphone_.get(); }

 private:
  void OpenOutput();
  void OpenMicrophone();

  Engine& engine_;
  bool audioInit_ = false;
  bool soundDevice_ = false;
  bool microphoneDevice_ = false;
  std::unique_ptr<AudioOutput> output_;
  std::unique_ptr<Microphone> microphone_;
};

}  // namespace platform::render
