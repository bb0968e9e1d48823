#pragma once
// A microphone fed from audio clips instead of a room: a WAV file that plays into it from the
// moment it is first opened, and clips fed at run time (the autopilot's sentences). Audio runs
// on game time like sound in a room: what plays while the device is closed is not captured.
// It can also be told to disconnect at a given game time, to exercise the loss of a device.
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/MicrophoneBackend.h"

namespace platform {

class MicrophoneFileDevice : public MicrophoneBackend {
 public:
  /// A device listed under `name`; `clip` (optional) starts playing when the device is first opened.
  explicit MicrophoneFileDevice(std::string name, AudioClipPtr clip = nullptr);
  ~MicrophoneFileDevice() override;

  /// Queues `clip` to play into the microphone from the current game time, or right after the
  /// audio already queued when that ends later. Null clips are ignored.
  void Feed(AudioClipPtr clip);
  /// Makes the device disappear at game time `gameTime` (seconds): capture stops there and it
  /// can no longer be opened.
  void DisconnectAt(double gameTime);
  /// True while queued audio (or the clip waiting for the first open) has not finished playing.
  bool IsPlaying() const;
  /// Game time (seconds) at which the queued audio ends; negative infinity when nothing was queued.
  double PlaysUntil() const { return playsUntil_; }

  /// The device name.
  const std::string& Name() const override { return name_; }
  /// False from the disconnection time on.
  bool IsConnected() const override;
  /// Starts capture at `frequency` hertz; the first open also starts the clip given at construction.
  bool Open(int frequency, double gameTime) override;
  /// Appends the queued audio, resampled to the open rate, that plays up to `gameTime`.
  bool Read(double gameTime, std::vector<float>& out) override;
  /// Stops capture (queued audio keeps playing, unheard).
  void Close() override;

 private:
  struct Segment;
  void Queue(AudioClipPtr clip, double startTime);

  std::string name_;
  AudioClipPtr pendingClip_;  // plays from the first open
  std::vector<Segment> segments_;
  double playsUntil_ = -std::numeric_limits<double>::infinity();
  double disconnectTime_ = std::numeric_limits<double>::infinity();
  int frequency_ = 0;  // 0 while closed
  double openTime_ = 0.0;
  std::int64_t framesRead_ = 0;
};

}  // namespace platform
