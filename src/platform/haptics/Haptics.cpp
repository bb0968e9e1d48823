/*
 * Forwards vibration requests, clamped to range, to one backend pointer shared by the whole
 * program.
 */
#include "platform/haptics/Haptics.h"

#include <algorithm>

namespace platform::Haptics {
namespace {
HapticsBackend*& Installed() {
  // The pointer starts null, so requests made before SetBackend are dropped.
  static HapticsBackend* backend = nullptr;
  return backend;
}
}  // namespace

void SetBackend(HapticsBackend* backend) { Installed() = backend; }

bool Present() { return Installed() != nullptr; }

void SetVibration(float frequency, float amplitude, TouchController controller) {
  if (HapticsBackend* backend = Installed())
    backend->SetVibration(std::clamp(frequency, 0.0f, 1.0f), std::clamp(amplitude, 0.0f, 1.0f), controller);
}

}  // namespace platform::Haptics
