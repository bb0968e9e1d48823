/*
 * Creates an animator on its own node, gives it the authored controller and hooks
 * HighlightButton() to the click of the button found by searching upwards.
 */
#include "vr/HighlightOnClick.h"

#include "platform/animation/BoundClip.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "vr/VRButton.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(HighlightOnClick) {
  type.Field("shouldStayHighlighted", &HighlightOnClick::shouldStayHighlighted)
      .Field("typeofAnimationController", &HighlightOnClick::typeofAnimationController)
      .Method("HighlightButton", &HighlightOnClick::HighlightButton)
      .Check(&HighlightOnClick::Check);
}

void HighlightOnClick::Check(platform::ContentCheck& check) const {
  // The animator exists only at run time, so the check is given the authored controller and this
  // node directly.
  platform::BoundClip::CheckTargets(typeofAnimationController.get(), GetNode(), check);
}

void HighlightOnClick::OnCreate() {
  auto& animator = GetNode().AddComponent<platform::Animator>();
  animator.SetController(typeofAnimationController);
  animationController = &animator;
  VRButton* button = GetNode().GetComponentInParent<VRButton>();
  // The animator is already set up here, so without a button HighlightButton() still works when
  // called directly or by its registered name.
  if (!button) return;
  // The button may outlive this component; the listener then does nothing.
  button->onClick.Add([self = platform::Ref<HighlightOnClick>(this)] {
    if (self) self->HighlightButton();
  });
}

void HighlightOnClick::HighlightButton() {
  if (animationController) animationController->Play(shouldStayHighlighted ? "Highlight" : "HighlightTimed");
}

}  // namespace quillfern::vr
