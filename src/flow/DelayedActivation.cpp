/*
 * Hides a target node on the first frame and shows it after a wait of delay seconds.
 */
#include "flow/DelayedActivation.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(DelayedActivation) {
  type.Field("target", &DelayedActivation::target).Field("delay", &DelayedActivation::delay);
}

void DelayedActivation::OnFirstFrame() {
  if (target) target->SetActive(false);
  StartRoutine(ShowLater());
}

platform::Routine DelayedActivation::ShowLater() {
  co_await platform::Wait(delay);
  // Tested again because the target may have gone during the wait.
  if (target) target->SetActive(true);
}

}  // namespace quillfern::velmora
