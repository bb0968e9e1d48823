#include "vr/PlatformSpecificUI.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/xr/GazePointer.h"
#include "platform/xr/StereoDevice.h"
#include "vr/GazeIndicator.h"
#include "vr/VRModes.h"

namespace quillfern::velmora {

using platform::Camera;
using platform::GazePointer;
using vr::GazeIndicator;

VELMORA_REGISTER_ROOT(ButtonReferences) {
  type.Field("vrItem", &ButtonReferences::vrItem).Field("nonVrItem", &ButtonReferences::nonVrItem);
}

VELMORA_REGISTER_ROOT(PlatformSpecificUI) {
  type.EnumField("uiMode", &PlatformSpecificUI::uiMode, {{"VR", 0}, {"NonVR", 1}})
      .Field("buttonReferences", &PlatformSpecificUI::buttonReferences)
      .Field("VRUI", &PlatformSpecificUI::VRUI)
      .Field("NonVRUI", &PlatformSpecificUI::NonVRUI)
      .Field("canvasDepth", &PlatformSpecificUI::canvasDepth)
      .Field("canvasMatchWidth", &PlatformSpecificUI::canvasMatchWidth)
      .Field("cardboardShared", &PlatformSpecificUI::cardboardShared)
      .Field("keepCanvasScalePresets", &PlatformSpecificUI::keepCanvasScalePresets)
      .Field("canvasMatchValue", &PlatformSpecificUI::canvasMatchValue);
}

namespace {

void SetActive(const platform::Ref<platform::Node>& node, bool active) {
  if (node) node->SetActive(active);
}

// Shows or hides the gaze reticle and its dwell ring under the main camera, only when both exist
// (inactive ones count when showing them, only active ones when hiding them).
void ShowReticle(bool show) {
  Camera* camera = Camera::Main();
  if (!camera) return;
  platform::Node& eye = camera->GetNode();
  auto* reticle = eye.GetComponentInChildren<GazePointer>(show);
  auto* indicator = eye.GetComponentInChildren<GazeIndicator>(show);
  if (!reticle || !indicator) return;
  reticle->GetNode().SetActive(show);
  indicator->GetNode().SetActive(show);
}

}  // namespace

void PlatformSpecificUI::OnCreate() {
  if (canvasMatchWidth) canvasMatchValue = 0.5f;
  if (cardboardShared) {
    platform::Log::Info("Stereo device: '" + platform::StereoDevice::CurrentDeviceName() + "'");
    if (vr::VRModes::IsXRCardboard()) {
      SetActive(NonVRUI, false);
      SetActive(VRUI, true);
      ShowReticle(true);
      uiMode = UiMode::VR;
      return;
    }
  }
  SetActive(NonVRUI, true);
  SetActive(VRUI, false);
  uiMode = UiMode::NonVR;
  ShowReticle(false);
  ConfigureScreenPanel();
}

void PlatformSpecificUI::ConfigureScreenPanel() {
  if (!NonVRUI) return;
  if (auto* canvas = NonVRUI->GetComponent<platform::Canvas>()) {
    canvas->renderMode = platform::RenderMode::ScreenSpaceCamera;
    canvas->worldCamera = Camera::Main();
    canvas->planeDistance = canvasDepth;
  } else {
    platform::Log::Warning("PlatformSpecificUI: NonVRUI '" + NonVRUI->Name() + "' has no Canvas to place in front of the camera");
  }
  if (keepCanvasScalePresets) return;
  if (auto* scaler = NonVRUI->GetComponent<platform::CanvasScaler>()) scaler->matchWidthOrHeight = canvasMatchValue;
}

}  // namespace quillfern::velmora
