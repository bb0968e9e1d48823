/*
 * Switches a list of nodes on or off according to the animator's current state. OnFirstFrame
 * subscribes to state changes, and each change goes through Apply, which sets all the targets
 * alike. OnDestroy removes the listener, whose callback holds `this`.
 */
#include "presentation/ShowInAnimatorStates.h"

#include <algorithm>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(ShowInAnimatorStates) {
  type.Field("states", &ShowInAnimatorStates::states).Field("targets", &ShowInAnimatorStates::targets);
}

void ShowInAnimatorStates::OnFirstFrame() {
  platform::Animator* animator = GetNode().GetComponent<platform::Animator>();
  if (!animator) {
    platform::Log::Warning("ShowInAnimatorStates on '" + GetNode().Name() +
                           "' has no animation controller on its node; its targets keep their authored visibility");
    return;
  }
  animator_ = animator;
  listener_ = animator->stateEntered.Add([this](const std::string& state) { Apply(state); });
  // The listener reports later changes only, so the state the animator is already in is applied
  // here.
  Apply(animator->CurrentStateName());
}

void ShowInAnimatorStates::OnDestroy() {
  if (animator_) animator_->stateEntered.Remove(listener_);
}

void ShowInAnimatorStates::Apply(const std::string& state) {
  // The name must match exactly. With states holding just "Show", entering "Show" activates the
  // targets and any other state hides them; an empty list keeps them hidden.
  const bool shown = std::find(states.begin(), states.end(), state) != states.end();
  for (auto& target : targets)
    if (target) target->SetActive(shown);
}

}  // namespace quillfern::velmora
