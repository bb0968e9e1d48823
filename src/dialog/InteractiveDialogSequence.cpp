/*
 * Holds a step of the flow open until the dialog controller raises DialogEndedEvent or the step is
 * skipped; both paths set dialogEnded, which Timeline polls.
 */
#include "dialog/InteractiveDialogSequence.h"

#include "dialog/DialogController.h"
#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER(InteractiveDialogSequence, Sequence) {
  type.Field("dialogController", &InteractiveDialogSequence::dialogController);
}

void InteractiveDialogSequence::OnFirstFrame() {
  Sequence::OnFirstFrame();
  // Never removed: the step is destroyed after its outro, and the controller with it.
  if (dialogController) dialogController->DialogEndedEvent.Add([this] { DialogHasEnded(); });
}

platform::Routine InteractiveDialogSequence::Timeline() {
  co_await platform::Until([this] { return dialogEnded; });
}

// The timeline is stopped before the flag ends the wait; without a controller the flag alone still
// does.
void InteractiveDialogSequence::OnSkip() {
  if (dialogController) dialogController->StopDirector();
  dialogEnded = true;
}

void InteractiveDialogSequence::DialogHasEnded() { dialogEnded = true; }

}  // namespace quillfern::velmora
