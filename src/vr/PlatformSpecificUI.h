#pragma once
// The UI-mode switcher of a step: shows either the world-space (VR) copy or the screen (non-VR)
// copy of the step's interface and keeps the pairs of matching controls, so that a step's code
// drives whichever copy is shown.
#include <vector>

#include "core/Singleton.h"
#include "platform/core/Ref.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

/// Which copy of an interface is shown.
enum class UiMode { VR = 0, NonVR = 1 };

/// The VR copy and the non-VR copy of one control (any scene object or component).
struct ButtonReferences {
  platform::Ref<platform::Object> vrItem;
  platform::Ref<platform::Object> nonVrItem;
  /// True when `item` is identical to either member (two empty references count as identical).
  bool Contains(const platform::Object* item) const { return vrItem.Get() == item || nonVrItem.Get() == item; }
};

class PlatformSpecificUI : public core::Singleton<PlatformSpecificUI> {
 public:
  UiMode uiMode = UiMode::VR;
  std::vector<ButtonReferences> buttonReferences;

  platform::Ref<platform::Node> VRUI;
  platform::Ref<platform::Node> NonVRUI;
  float canvasDepth = 0.035f;
  bool canvasMatchWidth = false;
  bool cardboardShared = false;
  bool keepCanvasScalePresets = false;
  float canvasMatchValue = 0.0f;

 protected:
  /// Chooses the copy to show for the loaded stereo device.
  void OnCreate() override;
};

}  // namespace quillfern::velmora
