#pragma once
// The step in which the trainee answers the character: it lasts until the dialog controller
// reports that the conversation is over, or until it is skipped (which stops the controller's
// timeline).
#include "flow/Sequence.h"

namespace quillfern::velmora {

class DialogController;

class InteractiveDialogSequence : public Sequence {
 public:
  /// The conversation the step waits for (authored; may be unset: the step then waits for a skip).
  platform::Ref<DialogController> dialogController;

 protected:
  /// Base first, then listens for the end of the conversation.
  void OnFirstFrame() override;
  /// Waits, checking once per frame, until the conversation is over.
  platform::Routine Timeline() override;
  /// Stops the controller's timeline and ends the wait.
  void OnSkip() override;

 private:
  void DialogHasEnded();

  bool dialogEnded = false;
};

}  // namespace quillfern::velmora
