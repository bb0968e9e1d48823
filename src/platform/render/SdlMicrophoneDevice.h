#pragma once
// A real microphone: SDL2 capture from a named input device (the system's default for an empty
// name), mono float samples at the rate the capture asks for. What the driver delivered since
// the last frame is handed over each frame, so the capture's write position advances as samples
// arrive.
#include <string>
#include <vector>

#include "platform/audio/MicrophoneBackend.h"

namespace platform::render {

class SdlMicrophoneDevice : public MicrophoneBackend {
 public:
  /// A device listed as `name`, capturing from SDL input device `sdlDevice` ("" = the default).
  SdlMicrophoneDevice(std::string name, std::string sdlDevice);
  ~SdlMicrophoneDevice() override;
  SdlMicrophoneDevice(const SdlMicrophoneDevice&) = delete;
  SdlMicrophoneDevice& operator=(const SdlMicrophoneDevice&) = delete;

  /// True when SDL can open a capture device at all (the SDL audio subsystem must be initialised).
  static bool Available();

  /// The listed name.
  const std::string& Name() const override { return name_; }
  /// False once the driver lost the device.
  bool IsConnected() const override { return !lost_; }
  /// Opens SDL capture at `frequency` hertz; false (error logged) when the device refuses.
  bool Open(int frequency, double gameTime) override;
  /// Appends what the driver captured since the last read; false when the device was lost.
  bool Read(double gameTime, std::vector<float>& out) override;
  /// Closes the SDL device.
  void Close() override;

 private:
  std::string name_;
  std::string sdlDevice_;
  unsigned device_ = 0;
  bool lost_ = false;
};

}  // namespace platform::render
