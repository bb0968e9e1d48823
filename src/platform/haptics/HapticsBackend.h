#pragma once
// The device side of controller vibration: the headset build installs one; the phone build has
// none, so vibration requests do nothing there.

namespace platform {

/// The Oculus Touch controllers that can vibrate (numbered as the headset kit numbers them).
enum class TouchController { Left = 1, Right = 2 };

class HapticsBackend {
 public:
  virtual ~HapticsBackend() = default;
  /// Sets `controller`'s vibration: frequency and amplitude in [0, 1]; (0, 0) stops it.
  virtual void SetVibration(float frequency, float amplitude, TouchController controller) = 0;
};

}  // namespace platform
