/*
 * Keeps one current stereo device per process and delays device changes to the start of a frame.
 * LoadDeviceByName only records the request; BeginFrame moves it into loaded_, which
 * SetStereoEnabled checks. Stereo can therefore be switched on only after the frame that applies
 * the load, not right after asking for it.
 */
#include "platform/xr/StereoDevice.h"

#include "platform/log/Log.h"

namespace platform {
namespace {
StereoDevice*& CurrentDevice() {
  static StereoDevice* current = nullptr;
  return current;
}
}  // namespace

StereoDevice::StereoDevice(Engine& engine) : engine_(engine), previous_(CurrentDevice()) {
  engine_.AddSystem(this);
  CurrentDevice() = this;
}

StereoDevice::~StereoDevice() {
  engine_.RemoveSystem(this);
  if (CurrentDevice() == this) CurrentDevice() = previous_;
}

StereoDevice* StereoDevice::Current() { return CurrentDevice(); }

std::string StereoDevice::CurrentDeviceName() { return Current() ? Current()->LoadedDeviceName() : std::string(); }

void StereoDevice::LoadDeviceByName(const std::string& name) {
  if (!name.empty() && name != kCardboard) {
    Log::Error("Stereo device '" + name + "' is not available; expected \"" + kCardboard + "\" or \"\" (none)");
    return;
  }
  // A second request before the next frame replaces the first.
  requested_ = name;
  pending_ = true;
}

void StereoDevice::SetStereoEnabled(bool enabled) {
  if (enabled && loaded_.empty()) {
    Log::Warning("Stereo rendering stays off: no stereo device is loaded");
    return;
  }
  stereoEnabled_ = enabled;
}

void StereoDevice::BeginFrame() {
  if (!pending_) return;
  pending_ = false;
  loaded_ = requested_;
  // Unloading turns stereo off, but loading a device does not turn it on.
  if (loaded_.empty()) stereoEnabled_ = false;
}

}  // namespace platform
