/*
 * Runs each view switch as a routine that records the mode, loads a stereo device by name, waits a
 * frame and then finishes the view. GoToCardboard, GoToMagicBox and SetSelectedMode lead into
 * SwitchToVR or SwitchTo2D, as does the tap cycle of a test scene. Code that waits for a switch
 * polls the static modeSelected, which both routines set as their last step.
 */
#include "vr/VRModes.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"
#include "vr/MagicWindow.h"

namespace quillfern::vr {

using platform::Camera;
using platform::StereoDevice;

VELMORA_REGISTER_ROOT(VRModes) {
  type.EnumField("SelectedMode", &VRModes::SelectedMode, {{"None", 0}, {"MagicWindow", 1}, {"Cardboard", 2}})
      .Field("testScene", &VRModes::testScene)
      .Method("GoToCardboard", &VRModes::GoToCardboard)
      .Method("GoToMagicBox", &VRModes::GoToMagicBox)
      .Method("SetSelectedMode", &VRModes::SetSelectedMode)
      .Method("ResetMode", &VRModes::ResetMode)
      .Method("ExitMagicWindow", &VRModes::ExitMagicWindow);
}

namespace {

// Loads `name` on the stereo device; false (warning logged) when the run has no stereo device.
bool LoadDevice(const std::string& name) {
  StereoDevice* device = StereoDevice::Current();
  if (!device) {
    platform::Log::Warning("No stereo device in this run: cannot load \"" + name + "\"");
    return false;
  }
  device->LoadDeviceByName(name);
  return true;
}

void SetStereo(bool on) {
  if (StereoDevice* device = StereoDevice::Current()) device->SetStereoEnabled(on);
}

void HideLayerFromMainCamera(const std::string& layer) {
  if (Camera* camera = Camera::Main()) camera->cullingMask = Camera::MaskWithout({layer});
}

}  // namespace

void VRModes::OnCreate() { isCardboardBuild = true; }

void VRModes::OnFirstFrame() {
  if (testScene && IsXRCardboard()) StartRoutine(SwitchTo2D());
}

void VRModes::OnFrame() {
  if (testScene && platform::Engine::Current().GetInput().GetMouseButtonUp(0)) AdvanceTestCycle();
}

void VRModes::AdvanceTestCycle() {
  // The count runs 0, 1, 2, 0: the first tap gives 1, the second gives 2 and enters Cardboard, and
  // the third gives 0 and leaves it.
  count = (count + 1) % 3;
  if (count == 2) {
    HideLayerFromMainCamera("VRUI");
    StartRoutine(SwitchToVR());
    return;
  }
  HideLayerFromMainCamera(count == 1 ? "VRUI" : "UI");
  if (IsXRCardboard()) StartRoutine(SwitchTo2D());
}

bool VRModes::IsXRCardboard() {
  std::string name = StereoDevice::CurrentDeviceName();
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return name == StereoDevice::kCardboard;
}

void VRModes::GoToCardboard() {
  if (isCardboardBuild) StartRoutine(SwitchToVR());
}

void VRModes::GoToMagicBox() {
  if (isCardboardBuild) StartRoutine(SwitchTo2D());
}

void VRModes::SetSelectedMode() {
  if (!isCardboardBuild) return;
  if (SelectedMode == Mode::MagicWindow) GoToMagicBox();
  else if (SelectedMode == Mode::Cardboard) GoToCardboard();
}

platform::Routine VRModes::SwitchToVR() {
  SelectedMode = Mode::Cardboard;
  // The wait is skipped when the device is already loaded or the run has none. Either way the
  // routine goes on to set modeSelected, so a step polling it is not left waiting.
  if (!IsXRCardboard() && LoadDevice(StereoDevice::kCardboard)) co_await platform::NextFrame();
  SetStereo(true);
  modeSelected = true;
}

platform::Routine VRModes::SwitchTo2D() {
  SelectedMode = Mode::MagicWindow;
  if (LoadDevice("")) co_await platform::NextFrame();
  // This comes after the wait because the device load takes effect one frame later.
  ResetCameras();
  platform::Node* node = MagicWindowNode();
  // A second magic window would run a second gyroscope camera on the same node.
  if (node && !node->GetComponent<MagicWindow>()) node->AddComponent<MagicWindow>();
  modeSelected = true;
}

void VRModes::ResetMode() {
  // SelectedMode and a MagicWindow component are left in place; ExitMagicWindow removes the
  // latter.
  LoadDevice("");
  SetStereo(false);
  ResetCameras();
  modeSelected = false;
}

void VRModes::ExitMagicWindow() {
  platform::Node* node = MagicWindowNode();
  if (MagicWindow* window = node ? node->GetComponent<MagicWindow>() : nullptr) platform::Destroy(window);
}

void VRModes::ResetCameras() {
  for (Camera* camera : Camera::AllCameras()) {
    // Cameras that render to neither eye keep their pose.
    if (camera->stereoTargetEye == platform::StereoTargetEye::None) continue;
    camera->GetNode().SetLocalPosition(platform::Vec3(0.0f));
    camera->GetNode().SetLocalRotation(platform::math::Identity());
  }
}

platform::Node* VRModes::MagicWindowNode() {
  Camera* camera = Camera::Main();
  if (!camera) {
    platform::Log::Warning("No main camera: the magic window has no node to turn");
    return nullptr;
  }
  // A main camera without a parent carries the magic window itself. Adding and removing both use
  // this lookup, so they reach the same component while the main camera and its parent stay the
  // same.
  return camera->GetNode().Parent() ? camera->GetNode().Parent() : &camera->GetNode();
}

}  // namespace quillfern::vr
