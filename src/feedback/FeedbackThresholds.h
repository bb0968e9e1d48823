#pragma once
// The thresholds a scenario with a feedback step must author sensibly: content that sets one to
// zero, a negative value or (for the eye-contact share) more than the whole answer is refused
// where it is loaded, naming the field, since the feedback would tick or fail it whatever the
// trainee did. Scenarios without a feedback step need none of them.
#include <vector>

#include "platform/content/Registry.h"

namespace quillfern::velmora {

class Scenario;

/// What is wrong with `scenario`'s feedback thresholds (empty when they are fine or not needed).
std::vector<platform::FieldProblem> FeedbackThresholdProblems(const Scenario& scenario);

}  // namespace quillfern::velmora
