#include "vr/PlatformSpecificUI.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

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

void PlatformSpecificUI::OnCreate() {
  // The choice between the two copies depends on the stereo device; until that is wired the
  // authored mode stands.
}

}  // namespace quillfern::velmora
