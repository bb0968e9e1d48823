#pragma once
// The stereo-device switch of the headset view: which device is loaded by name ("cardboard" for
// Google Cardboard, "" for none) and whether stereo rendering is on. A load takes effect at the
// start of the next frame, as on the devices, where the switch needs a frame to settle. The host
// (application or test) creates one per engine; without one there is no stereo device at all.
// The drawing reads StereoEnabled() and LoadedDeviceName() to render one view or two eyes.
#include <string>

#include "platform/scene/Engine.h"

namespace platform {

class StereoDevice : public EngineSystem {
 public:
  /// Name of the Google Cardboard device.
  static constexpr const char* kCardboard = "cardboard";

  /// Joins `engine`'s frame as the current stereo device (must not outlive the engine).
  explicit StereoDevice(Engine& engine);
  ~StereoDevice() override;
  StereoDevice(const StereoDevice&) = delete;
  StereoDevice& operator=(const StereoDevice&) = delete;

  /// The stereo device of this run, or nullptr when the host made none.
  static StereoDevice* Current();
  /// Name of the loaded device of the current stereo device ("" without one).
  static std::string CurrentDeviceName();

  /// Asks for device `name` ("cardboard", or "" for none) from the next frame on; another name is
  /// refused with an error naming it. Unloading switches stereo rendering off.
  void LoadDeviceByName(const std::string& name);
  /// Name of the device loaded now ("" for none).
  const std::string& LoadedDeviceName() const { return loaded_; }
  /// True while a load waits for the next frame.
  bool LoadPending() const { return pending_; }
  /// Whether the views are rendered in stereo.
  bool StereoEnabled() const { return stereoEnabled_; }
  /// Switches stereo rendering on or off; on needs a loaded device (refused with a warning otherwise).
  void SetStereoEnabled(bool enabled);

  /// Applies a pending load.
  void BeginFrame() override;

 private:
  Engine& engine_;
  StereoDevice* previous_;
  std::string loaded_;
  std::string requested_;
  bool pending_ = false;
  bool stereoEnabled_ = false;
};

}  // namespace platform
