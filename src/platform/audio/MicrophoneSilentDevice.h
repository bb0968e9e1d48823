#pragma once
// A microphone that records silence: the default device of headless runs and tests that need a
// recording without sound.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/MicrophoneBackend.h"

namespace platform {

class MicrophoneSilentDevice : public MicrophoneBackend {
 public:
  /// A silent device listed under `name`.
  explicit MicrophoneSilentDevice(std::string name = "Silent microphone");

  /// The device name.
  const std::string& Name() const override { return name_; }
  /// Always true: silence never goes away.
  bool IsConnected() const override { return true; }
  /// Starts counting zeros at `frequency` hertz from `gameTime`.
  bool Open(int frequency, double gameTime) override;
  /// Appends the zeros due up to `gameTime`.
  bool Read(double gameTime, std::vector<float>& out) override;
  /// Stops counting.
  void Close() override;

 private:
  std::string name_;
  int frequency_ = 0;
  double openTime_ = 0.0;
  std::int64_t framesRead_ = 0;
};

}  // namespace platform
