#pragma once
// What the simulated trainee saw and did in one visit of one step.
#include <string>
#include <vector>

namespace quillfern::autopilot {

struct StepReport {
  /// The step's name.
  std::string step;
  /// Game seconds at which the step started and reported its end (negative: not yet).
  double start = 0.0;
  double end = -1.0;
  /// Accounts of the actions that were carried out, of what the recogniser heard and of the
  /// answers the conversation accepted, in order.
  std::vector<std::string> done;
  /// Actions that failed, actions the step ended before, and a missed timeout.
  std::vector<std::string> problems;
  /// True when the step did not end within its timeout after the actions were done.
  bool stalled = false;
  /// True once the step has ended.
  bool Ended() const { return end >= 0.0; }
};

}  // namespace quillfern::autopilot
