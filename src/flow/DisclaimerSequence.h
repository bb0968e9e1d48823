#pragma once
// A note shown for the scenario's disclaimer duration: its text and seconds come from the
// active scenario.
#include "flow/Sequence.h"

namespace platform {
class TextLabel;
}

namespace quillfern::velmora {

class DisclaimerSequence : public Sequence {
 public:
  /// The label that shows the note.
  platform::Ref<platform::TextLabel> disclaimerText;

 protected:
  /// Base first, then shows the scenario's DisclaimerText and takes its DisclaimerSeconds.
  void OnFirstFrame() override;
  /// Waits the disclaimer's seconds.
  platform::Routine Timeline() override;
  /// Shows `text` in disclaimerText (a warning when the label is missing).
  void ShowText(const std::string& text);

 private:
  friend struct DisclaimerSequenceRegistration;
  float disclaimerSeconds = 0.0f;
};

}  // namespace quillfern::velmora
