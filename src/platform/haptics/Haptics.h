#pragma once
// Vibration of the Touch controllers, through the installed backend. Without a backend (the phone
// build) every call does nothing.
#include "platform/haptics/HapticsBackend.h"

namespace platform::Haptics {
/// Installs the device backend (not owned; nullptr removes it).
void SetBackend(HapticsBackend* backend);
/// True when a backend is installed.
bool Present();
/// Sets a controller's vibration (frequency and amplitude in [0, 1], clamped); nothing without a backend.
void SetVibration(float frequency, float amplitude, TouchController controller);
}  // namespace platform::Haptics
