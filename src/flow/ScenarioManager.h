#pragma once
// Chooses the scenario of the run when the start scene begins, makes sure the sequence manager
// exists, and hands the scenario to it.
#include <memory>

#include "core/Singleton.h"

namespace platform {
class Template;
}  // namespace platform

namespace quillfern::velmora {

class Scenario;

class ScenarioManager : public core::Singleton<ScenarioManager> {
 public:
  /// Name of the sequence manager's node.
  static constexpr const char* SEQUENCE_MANAGER = "Sequence Manager";

  /// Play TestScenario instead of the normal scenario.
  bool useTestScenario = false;
  /// Honour useTestScenario only in a development run.
  bool useTestScenarioInEditorOnly = true;
  /// The scenario of test runs.
  std::shared_ptr<Scenario> TestScenario;
  /// Template of the sequence manager's node, instantiated when the scene lacks one.
  std::shared_ptr<platform::Template> sequenceManagerTemplate;
  /// The scenario being played (none until the first frame chose one).
  std::shared_ptr<Scenario> activeScenario;
  /// The scenario chosen at start.
  std::shared_ptr<Scenario> mobileScenario;
  /// The scenario of the headset build; the start-up choice does not consult it.
  std::shared_ptr<Scenario> questScenario;

  /// Makes `scenario` the active one and plays it from its first step.
  void SetActiveScenario(std::shared_ptr<Scenario> scenario);
  /// Plays the active scenario again from its first step; results of the last run stay.
  void ReloadScenario();

  /// True in a development run, where the test scenario switch applies (false by default).
  static bool IsDevelopmentRun();
  /// Marks this run as a development run or not.
  static void SetDevelopmentRun(bool developmentRun);
  /// The scenario this run was asked to play from outside (the command line); it takes the place
  /// of mobileScenario and the test switch in every scenario manager until cleared with nullptr.
  static void OverrideScenario(std::shared_ptr<Scenario> scenario);

 protected:
  /// Chooses the scenario and plays it.
  void OnFirstFrame() override;

 private:
  void PlayScenario();
  void InstantiateSequenceManager();
};

}  // namespace quillfern::velmora
