#pragma once
// The authored words of one feedback criterion: what the step says when it was met, the tip it
// gives when it was not, and the explanation pop-up that says how to meet it.
#include <string>

namespace quillfern::velmora {

struct FeedbackCriterion {
  /// Shown when the criterion was met; empty for a criterion that earns no congratulation.
  std::string congratulation;
  /// Shown when the criterion was not met.
  std::string tip;
  /// Title of the criterion's explanation pop-up.
  std::string popupTitle;
  /// Body of the pop-up (rich text); it promises the scenario's threshold.
  std::string popupBody;
};

}  // namespace quillfern::velmora
