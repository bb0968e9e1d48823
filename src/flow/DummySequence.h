#pragma once
// A stand-in for a step that is not built yet: it shows its text for the scenario's
// disclaimer duration and ends.
#include <string>

#include "flow/DisclaimerSequence.h"

namespace quillfern::velmora {

class DummySequence : public DisclaimerSequence {
 protected:
  /// The disclaimer's first frame, then shows `text` instead of the disclaimer.
  void OnFirstFrame() override;

 private:
  friend struct DummySequenceRegistration;
  std::string text = "[Placeholder]";
};

}  // namespace quillfern::velmora
