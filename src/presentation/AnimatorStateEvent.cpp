/*
 * Raises an event once the animator on the same node has stayed in a chosen state long enough. The
 * stateEntered listener sets armed_ on each state change, and OnFrame checks the time while armed_
 * is true. Raising the event clears armed_ until the state is entered again.
 */
#include "presentation/AnimatorStateEvent.h"

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AnimatorStateEvent) {
  type.Field("state", &AnimatorStateEvent::state)
      .Field("seconds", &AnimatorStateEvent::seconds)
      .Field("onReached", &AnimatorStateEvent::onReached);
}

void AnimatorStateEvent::OnFirstFrame() {
  platform::Animator* animator = GetNode().GetComponent<platform::Animator>();
  if (!animator) {
    platform::Log::Warning("AnimatorStateEvent on '" + GetNode().Name() +
                           "' has no animation controller on its node; '" + state + "' never raises its event");
    return;
  }
  animator_ = animator;
  listener_ = animator->stateEntered.Add([this](const std::string& entered) { armed_ = entered == state; });
  // The animator may have entered the state before the listener was added, so the current state is
  // checked once here.
  armed_ = animator->CurrentStateName() == state;
}

void AnimatorStateEvent::OnFrame() {
  if (!armed_ || !animator_ || animator_->CurrentStateName() != state || animator_->StateTime() < seconds) return;
  // Disarmed before the handlers run, so a handler that re-enters the state can arm it again.
  armed_ = false;
  onReached.Invoke();
}

void AnimatorStateEvent::OnDestroy() {
  if (animator_) animator_->stateEntered.Remove(listener_);
}

}  // namespace quillfern::velmora
