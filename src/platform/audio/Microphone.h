#pragma once
// The microphone service of an engine: devices, and captures that fill an audio clip as game
// time passes. Each frame, right after the clock advanced, every running capture takes what its
// device captured up to the frame's game time and writes it into its clip at the write position,
// wrapping when looping. An empty device name means the default device (the first one added).
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/MicrophoneBackend.h"
#include "platform/scene/Engine.h"

namespace platform {

class Microphone : public EngineSystem {
 public:
  /// The service of the current engine, added to its systems; it becomes Current() until it is
  /// destroyed (which must happen before the engine's).
  Microphone();
  ~Microphone() override;
  Microphone(const Microphone&) = delete;
  Microphone& operator=(const Microphone&) = delete;

  /// The service of the running engine, or nullptr when none was made (no microphone at all).
  static Microphone* Current();

  /// Adds a device (owned by the service); the first one added is the default.
  MicrophoneBackend& AddDevice(std::unique_ptr<MicrophoneBackend> device);
  /// Builds and adds a device of type T.
  template <class T, class... A>
  T& AddDevice(A&&... args) {
    auto device = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *device;
    AddDevice(std::move(device));
    return ref;
  }
  /// Names of the connected devices, the default first.
  std::vector<std::string> Devices() const;
  /// The device called `deviceName` (empty = default), connected or not; nullptr when unknown.
  MicrophoneBackend* FindDevice(const std::string& deviceName) const;

  /// Starts capturing from `deviceName` into a new mono clip of `lengthSec` seconds at
  /// `frequency` hertz, looping or stopping when full; a capture already running on the device is
  /// replaced. Null when the device is unknown, disconnected or the shape is not positive.
  AudioClipPtr Start(const std::string& deviceName, bool loop, int lengthSec, int frequency);
  /// Write position (sample frames into the clip) of the device's capture; it stays where it was
  /// when the capture stopped by itself (clip full, device lost); 0 when no capture exists.
  int GetPosition(const std::string& deviceName) const;
  /// True while the device's capture runs.
  bool IsRecording(const std::string& deviceName) const;
  /// Stops and forgets the device's capture (its clip keeps what it holds).
  void End(const std::string& deviceName);

  /// Moves every running capture forward to this frame's game time.
  void BeginFrame() override;

 private:
  struct Capture;
  Capture* FindCapture(const std::string& deviceName) const;
  void Advance(Capture& capture, double gameTime);

  Engine* engine_;
  Microphone* previous_;
  std::vector<std::unique_ptr<MicrophoneBackend>> devices_;
  std::vector<std::unique_ptr<Capture>> captures_;
  std::vector<float> scratch_;
};

}  // namespace platform
