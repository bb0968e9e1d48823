/*
 * Decides once, at creation, which of two copies of an interface is shown, and later redirects the
 * references of other components to that copy. OnCreate sets uiMode, toggles the two root nodes
 * and the gaze reticle, and prepares the screen panel when that copy is chosen. SwapReferencesOf
 * reads uiMode and buttonReferences while it walks a component's registered fields, so it must run
 * after OnCreate. It changes only the component passed in: the pairs stay as they are, and an item
 * found in no pair is left alone.
 */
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
using platform::FieldInfo;
using platform::FieldKind;
using platform::GazePointer;
using platform::Object;
using vr::GazeIndicator;

namespace {

// The first pair that holds the item wins, so a control listed in two pairs follows the earlier
// one. The result points into ui.buttonReferences and must not be kept across a change to that
// vector.
const ButtonReferences* PairContaining(const PlatformSpecificUI& ui, const Object* item) {
  for (const ButtonReferences& pair : ui.buttonReferences)
    if (pair.Contains(item)) return &pair;
  return nullptr;
}

std::string Describe(const Object* object) {
  if (auto* node = dynamic_cast<const platform::Node*>(object)) return "node '" + node->Name() + "'";
  if (auto* component = dynamic_cast<const platform::Component*>(object))
    return component->TypeName() + " on '" + component->GetNode().Name() + "'";
  return "an object";
}

// False (with a warning) when the pair's item cannot be stored in the field: it keeps its value.
bool Fits(const FieldInfo& field, const Object* replacement, const platform::Component& step) {
  // An empty replacement counts as fitting, which is what lets SwapArray clear an element.
  if (!replacement || field.accepts(const_cast<Object*>(replacement))) return true;
  platform::Log::Warning("UI swap of " + step.TypeName() + "." + field.name + " on '" + step.GetNode().Name() + "': " +
                         Describe(replacement) + " does not fit the field, which keeps its value");
  return false;
}

void SwapReference(const FieldInfo& field, void* address, const PlatformSpecificUI& ui, const platform::Component& step) {
  Object* item = field.getRef(address);
  // An empty field must stop here: Contains matches null against a pair with an empty member, so
  // the lookup could otherwise fill the field with an unrelated control.
  if (!item) return;
  const ButtonReferences* pair = PairContaining(ui, item);
  if (!pair) return;
  // Either member of the pair leads here, so a field that already holds the shown copy gets the
  // same item again and a repeated swap changes nothing.
  Object* replacement = ui.uiMode == UiMode::NonVR ? pair->nonVrItem.Get() : pair->vrItem.Get();
  // A single reference whose pair lacks the wanted copy keeps the copy it has.
  if (replacement && Fits(field, replacement, step)) field.setRef(address, replacement);
}

void SwapArray(const FieldInfo& field, void* address, const PlatformSpecificUI& ui, const platform::Component& step) {
  // Elements are replaced in place, so the array keeps its length and order even when one of them
  // becomes empty.
  for (size_t i = 0; i < field.arraySize(address); ++i) {
    Object* item = field.getElement(address, i);
    if (!item) continue;
    const ButtonReferences* pair = PairContaining(ui, item);
    if (!pair) continue;
    // Array elements take the wanted copy even when it is missing: the element becomes empty.
    Object* replacement = ui.uiMode == UiMode::NonVR ? pair->nonVrItem.Get() : pair->vrItem.Get();
    if (Fits(field, replacement, step)) field.setElement(address, i, replacement);
  }
}

}  // namespace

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
  // This overrides an authored canvasMatchValue and must come before ConfigureScreenPanel, which
  // copies the value to the scaler.
  if (canvasMatchWidth) canvasMatchValue = 0.5f;
  // Without cardboardShared the screen copy is shown even while the Cardboard device is loaded.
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
  // The flag protects only the scaler: render mode, camera and plane distance are set above
  // regardless.
  if (keepCanvasScalePresets) return;
  if (auto* scaler = NonVRUI->GetComponent<platform::CanvasScaler>()) scaler->matchWidthOrHeight = canvasMatchValue;
}

void PlatformSpecificUI::SwapReferencesOf(platform::Component& component) const {
  const platform::TypeInfo* concrete = platform::Registry::Global().TypeOf(component);
  if (!concrete) {
    platform::Log::Warning("UI swap left out on '" + component.GetNode().Name() + "': its step type is not registered");
    return;
  }
  // The concrete type's own fields all take part; inherited ones only where subclasses see them.
  for (const platform::TypeInfo* type = concrete; type; type = type->Base()) {
    // A field's address is worked out from an object pointer of the type that lists it, so the
    // pointer is fetched anew at each level of the hierarchy.
    void* object = type->fromComponent(&component);
    for (const FieldInfo& field : type->fields) {
      if (type != concrete && !field.visibleToSubclasses) continue;
      if (field.kind == FieldKind::ObjectRef) SwapReference(field, field.address(object), *this, component);
      else if (field.kind == FieldKind::ObjectRefArray) SwapArray(field, field.address(object), *this, component);
    }
  }
}

}  // namespace quillfern::velmora
