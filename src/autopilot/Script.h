#pragma once
// A trainee script: for each step of a scenario, by the step's name, the actions a simulated
// trainee takes while that step runs. Steps the script does not name get no actions; every step
// must still end within its timeout once its actions are done.
#include <string>
#include <vector>

namespace quillfern::autopilot {

/// What one action does.
enum class ActionKind { Gaze, Tap, Key, Look, Say, Wait };

/// "gaze", "tap", "key", "look", "say" or "wait".
const char* ActionKindName(ActionKind kind);

/// One thing the trainee does. Only the members the kind uses are set.
struct Action {
  ActionKind kind = ActionKind::Wait;
  /// Gaze, Tap, Look: name of the node to act on (a button for Gaze and Tap).
  std::string target;
  /// Gaze, Tap: when set, the button is pressed again and again (a scroll button) until the node
  /// of this name shows; empty for a single press. Wait: the wait ends early once the node of
  /// this name shows (or, with `untilGone`, once none of that name shows), and fails when it has
  /// not happened within `seconds`.
  std::string until;
  /// Wait: `until` names a node that must be gone rather than shown.
  bool untilGone = false;
  /// Key: the key's name as ParseKey reads it ("space", "1").
  std::string key;
  /// Say: the sentence.
  std::string text;
  /// Say: the voice (a flite voice, close to a person's: "slt", "rms", "awb", "kal16", "kal"; or
  /// any espeak-ng voice, "en+f3") and speed.
  std::string voice = "slt";
  int wordsPerMinute = 160;
  /// Look, Wait: how long, in seconds of game time (a wait with `until`: at most). Gaze, Tap: how long to keep trying before
  /// the action counts as failed.
  double seconds = 0.0;
  /// Where the action stands in its script: JSON pointer and 1-based line.
  std::string pointer;
  int line = 0;

  /// A short past-tense account for progress lines: `tapped "Start"`, `said "I'm ready"`.
  std::string Describe() const;
};

/// The actions for one visit of one step.
struct StepPlan {
  /// The step's name (its analytics name).
  std::string step;
  std::vector<Action> actions;
  /// Seconds of game time the step may still run once its actions are done.
  double timeout = 30.0;
  /// Where the plan stands in its script: JSON pointer and 1-based line.
  std::string pointer;
  int line = 0;
};

/// A whole trainee script.
struct Script {
  /// Where it was read from (for messages).
  std::string file;
  /// Plans in script order; a step named twice gets the second plan on its second visit.
  std::vector<StepPlan> steps;
  /// Timeout of steps that do not set their own, and of steps the script does not name.
  double stepTimeout = 30.0;

  /// The plan for the `visit`-th start (0-based) of `step`: the matching plan in script order,
  /// the last one for that step when the step comes back more often, nullptr when none names it.
  const StepPlan* PlanFor(const std::string& step, int visit) const;
};

}  // namespace quillfern::autopilot
