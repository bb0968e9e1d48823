#pragma once
// Plays a highlight animation when the nearest button on its node or above is clicked. It runs
// its own animation controller (created at run time) with the states "Highlight",
// "HighlightTimed" and "UnHighlight"; other components play "UnHighlight" on it.
#include "platform/animation/Animator.h"
#include "platform/animation/AnimatorController.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::vr {

class HighlightOnClick : public platform::Component {
 public:
  /// Authored: stay highlighted after a click ("Highlight") instead of a timed highlight.
  bool shouldStayHighlighted = false;
  /// Authored controller definition with the highlight states.
  platform::RuntimeAnimatorControllerPtr typeofAnimationController;
  /// The controller created at run time.
  platform::Ref<platform::Animator> animationController;

  /// Plays "Highlight" when shouldStayHighlighted, else "HighlightTimed".
  void HighlightButton();
  /// Content check: the controller's clips find their nodes below this one.
  void Check(platform::ContentCheck& check) const;

 protected:
  void OnCreate() override;
};

}  // namespace quillfern::vr
