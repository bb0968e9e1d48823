#pragma once
// What a trainee script may name in a scenario: its steps (by analytics name, else by the name of
// the template's root node) and, for each step, the nodes and buttons its content holds (its
// template, the templates it instantiates, the scene a scene step loads) and those of the start
// scene, which stays loaded the whole run. Read from the content files without running them.
#include <set>
#include <string>
#include <vector>

namespace platform {
class Content;
}

namespace quillfern::autopilot {

/// The names one step offers.
struct StepNames {
  /// The names the step goes by: the template's step name, and the step of its scene if it loads one.
  std::vector<std::string> names;
  /// Content path of the step's template.
  std::string file;
  /// Names of every node the step's content holds, and of those that carry a button.
  std::set<std::string> nodes;
  std::set<std::string> buttons;
};

/// The names a whole scenario offers.
struct ScenarioNames {
  /// Content path of the scenario.
  std::string scenarioFile;
  std::vector<StepNames> steps;
  /// Nodes and buttons of the start scene.
  std::set<std::string> sharedNodes;
  std::set<std::string> sharedButtons;

  /// The step called `name`, or nullptr.
  const StepNames* Find(const std::string& name) const;
  /// Every step name, in scenario order, comma-separated.
  std::string StepList() const;
};

/// Reads the names of scenario `scenarioPath` (a content path) in `content`. Files that cannot
/// be read are reported in `problems` (one line each: file and what is wrong).
ScenarioNames ReadScenarioNames(const platform::Content& content, const std::string& scenarioPath,
                                std::vector<std::string>& problems);

}  // namespace quillfern::autopilot
