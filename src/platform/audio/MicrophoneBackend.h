#pragma once
// One capture device behind the Microphone service. The service pulls from it once per frame;
// a device hands over whatever it has captured up to the frame's game time, so that simulated
// devices (files, silence) pace themselves by game time and a real device (SDL capture) by what
// its driver delivered.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class MicrophoneBackend {
 public:
  virtual ~MicrophoneBackend() = default;
  /// Name listed by Microphone::Devices() and used to start it.
  virtual const std::string& Name() const = 0;
  /// False once the device has gone away (unplugged, driver lost); it then cannot be opened.
  virtual bool IsConnected() const = 0;
  /// Starts mono capture at `frequency` hertz from game time `gameTime` (seconds); false when the
  /// device cannot capture.
  virtual bool Open(int frequency, double gameTime) = 0;
  /// Appends the mono samples captured since Open or the previous Read, up to game time
  /// `gameTime`. Returns false when the device was lost (samples up to the loss are appended).
  virtual bool Read(double gameTime, std::vector<float>& out) = 0;
  /// Stops capture; a later Open starts afresh.
  virtual void Close() = 0;
};

namespace detail {
/// Sample frames due at `frequency` hertz between `openTime` and `gameTime` (seconds), counted
/// from the open; the small tolerance keeps a frame that lands exactly on a tick from slipping.
inline std::int64_t FramesDue(double openTime, int frequency, double gameTime) {
  const double elapsed = gameTime - openTime;
  if (elapsed <= 0.0) return 0;
  return std::int64_t(std::floor(elapsed * double(frequency) + 1e-6));
}
}  // namespace detail

}  // namespace platform
