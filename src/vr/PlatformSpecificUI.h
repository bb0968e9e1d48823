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
  /// The copy shown, decided at creation.
  UiMode uiMode = UiMode::VR;
  /// Pairs of matching controls of the two copies.
  std::vector<ButtonReferences> buttonReferences;

  /// The world-space copy of the interface (authored).
  platform::Ref<platform::Node> VRUI;
  /// The screen copy of the interface (authored).
  platform::Ref<platform::Node> NonVRUI;
  /// Distance in metres of the screen panel's plane from the camera.
  float canvasDepth = 0.035f;
  /// Authored: the screen panel's scaler matches width and height equally (canvasMatchValue 0.5).
  bool canvasMatchWidth = false;
  /// Authored: the interface exists in both copies and follows the current view mode.
  bool cardboardShared = false;
  /// Authored: leave the screen panel's scaler as authored.
  bool keepCanvasScalePresets = false;
  /// The screen panel scaler's width-or-height match (0 = width, 1 = height).
  float canvasMatchValue = 0.0f;

  /// Points each reference field of `component` that holds one copy of a pair at the copy of the
  /// shown mode: all fields of its registered type, and the inherited ones that subclasses see. A
  /// single reference without that copy keeps its value; an array element becomes empty. A copy
  /// that does not fit the field is left out with a warning.
  void SwapReferencesOf(platform::Component& component) const;

 protected:
  /// Chooses the copy to show for the loaded stereo device.
  void OnCreate() override;

 private:
  /// Puts the screen copy's panel in front of the main camera and sets its scaler's match.
  void ConfigureScreenPanel();
};

}  // namespace quillfern::velmora
