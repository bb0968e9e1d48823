/*
 * Turns script actions into words for reports and error messages, and picks the plan that applies
 * when a step starts. Describe builds its account from the members the action's kind uses, while
 * PlanFor searches the plans in script order and leaves the script unchanged.
 */
#include "autopilot/Script.h"

#include <cstdio>

namespace quillfern::autopilot {

const char* ActionKindName(ActionKind kind) {
  switch (kind) {
    case ActionKind::Gaze: return "gaze";
    case ActionKind::Tap: return "tap";
    case ActionKind::Key: return "key";
    case ActionKind::Look: return "look";
    case ActionKind::Say: return "say";
    case ActionKind::Wait: return "wait";
  }
  return "?";
}

namespace {
std::string Seconds(double s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g s", s);
  return buffer;
}
}  // namespace

std::string Action::Describe() const {
  switch (kind) {
    case ActionKind::Gaze: return "gazed at \"" + target + "\"" + (until.empty() ? "" : " until \"" + until + "\" showed");
    case ActionKind::Tap: return "tapped \"" + target + "\"" + (until.empty() ? "" : " until \"" + until + "\" showed");
    case ActionKind::Key: return "pressed " + key;
    case ActionKind::Look: return "looked at \"" + target + "\" for " + Seconds(seconds);
    case ActionKind::Say: return "said \"" + text + "\"";
    case ActionKind::Wait:
      if (until.empty()) return "waited " + Seconds(seconds);
      return "waited until \"" + until + (untilGone ? "\" was gone" : "\" showed");
  }
  return "?";
}

// Plans for other steps don't count towards the visit. With plans A, B, A, visit 0 of A gets the
// first plan, and visits 1, 2 and later get the third.
const StepPlan* Script::PlanFor(const std::string& step, int visit) const {
  const StepPlan* last = nullptr;
  int seen = 0;
  for (const StepPlan& plan : steps) {
    if (plan.step != step) continue;
    if (seen++ == visit) return &plan;
    last = &plan;
  }
  return last;
}

}  // namespace quillfern::autopilot
