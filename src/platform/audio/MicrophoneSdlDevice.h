#pragma once
// A real microphone on a desktop, through SDL2's audio capture. The driver delivers audio in real
// time on its own thread; each Read hands over what has arrived since the previous one, whatever
// the game time. SDL converts from the device's own format to mono float at the asked rate.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/MicrophoneBackend.h"

namespace platform {

class MicrophoneSdlDevice : public MicrophoneBackend {
 public:
  /// Name listed for SDL's default capture device.
  static constexpr const char* kDefaultName = "Default microphone";

  /// The capture device SDL lists as `sdlName` (empty = the system's default); starts SDL's
  /// audio subsystem, logging an error when it cannot (the device then reads as disconnected).
  explicit MicrophoneSdlDevice(std::string sdlName = "");
  /// Closes the device and releases the audio subsystem.
  ~MicrophoneSdlDevice() override;
  MicrophoneSdlDevice(const MicrophoneSdlDevice&) = delete;
  MicrophoneSdlDevice& operator=(const MicrophoneSdlDevice&) = delete;

  /// Names of the capture devices SDL lists now (starts the audio subsystem for the call).
  static std::vector<std::string> CaptureDeviceNames();

  /// The SDL name, or kDefaultName for the default device.
  const std::string& Name() const override { return name_; }
  /// While open: the driver still captures. While closed: SDL lists the device (any device for
  /// the default one).
  bool IsConnected() const override;
  /// Opens the device for mono float capture at `frequency` hertz; false, with SDL's reason
  /// logged, when it cannot be opened.
  bool Open(int frequency, double gameTime) override;
  /// Appends everything captured since the previous Read; false once the driver has lost the device.
  bool Read(double gameTime, std::vector<float>& out) override;
  /// Closes the device; audio captured but not yet read is dropped.
  void Close() override;

 private:
  std::string sdlName_;
  std::string name_;
  bool sdlReady_ = false;
  std::uint32_t device_ = 0;  // SDL_AudioDeviceID; 0 while closed
};

}  // namespace platform
