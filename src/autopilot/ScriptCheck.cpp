/*
 * Compares a parsed script with the names read from the scenario and collects each mismatch, so
 * one pass reports them all. Names are looked up in the step's own content first and then in the
 * start scene. An empty result means that every name was found.
 */
#include "autopilot/ScriptCheck.h"

namespace quillfern::autopilot {

ScriptErrors CheckScript(const Script& script, const ScenarioNames& scenario) {
  ScriptErrors errors;
  for (const StepPlan& plan : script.steps) {
    const StepNames* step = scenario.Find(plan.step);
    if (!step) {
      errors.push_back({script.file, plan.line, plan.pointer,
                        "no step named \"" + plan.step + "\" in " + scenario.scenarioFile + " (its steps: " +
                            scenario.StepList() + ")"});
      // Without a matching step there are no names to compare with, so the plan's actions are not
      // checked.
      continue;
    }
    for (const Action& action : plan.actions) {
      const bool press = action.kind == ActionKind::Gaze || action.kind == ActionKind::Tap;
      // Key, say and wait actions have no target, but a wait's node name is still checked by the
      // second loop.
      if (!press && action.kind != ActionKind::Look) continue;
      const auto& own = press ? step->buttons : step->nodes;
      const auto& shared = press ? scenario.sharedButtons : scenario.sharedNodes;
      if (own.contains(action.target) || shared.contains(action.target)) continue;
      std::string message = press ? "no button named \"" : "no node named \"";
      message += action.target + "\" in step \"" + plan.step + "\" (" + step->file + ") or the start scene";
      if (press && (step->nodes.contains(action.target) || scenario.sharedNodes.contains(action.target)))
        message += "; a node of that name exists but carries no button";
      errors.push_back({script.file, action.line, action.pointer, std::move(message)});
    }
    for (const Action& action : plan.actions) {
      // Presses and waits share this check, and a plain node is enough here, with no button
      // needed.
      if (action.until.empty() || step->nodes.contains(action.until) || scenario.sharedNodes.contains(action.until)) continue;
      errors.push_back({script.file, action.line, action.pointer,
                        "no node named \"" + action.until + "\" (the \"" + (action.untilGone ? "gone" : "until") +
                            "\" of this action) in step \"" + plan.step +
                            "\" (" + step->file + ") or the start scene"});
    }
  }
  return errors;
}

}  // namespace quillfern::autopilot
