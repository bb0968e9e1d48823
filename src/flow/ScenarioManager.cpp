/*
 * Picks the scenario of the run, makes sure a sequence manager node exists and starts the scenario
 * on it. The first frame, SetActiveScenario and ReloadScenario all lead to PlayScenario. The
 * override and the development flag are static, so they outlast a single manager and must be set
 * before its first frame to affect the choice. A listener added at program start files saved
 * recordings in the active scenario.
 */
#include "flow/ScenarioManager.h"

#include "flow/Scenario.h"
#include "flow/SequenceManager.h"
#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "voice/MicrophoneManager.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(ScenarioManager) {
  type.Field("useTestScenario", &ScenarioManager::useTestScenario)
      .Field("useTestScenarioInEditorOnly", &ScenarioManager::useTestScenarioInEditorOnly)
      .Field("TestScenario", &ScenarioManager::TestScenario)
      .Field("sequenceManagerTemplate", &ScenarioManager::sequenceManagerTemplate)
      .Field("mobileScenario", &ScenarioManager::mobileScenario)
      .Field("questScenario", &ScenarioManager::questScenario)
      .Method("ReloadScenario", &ScenarioManager::ReloadScenario);
}

namespace {
// A static inside a function is built on first use, so it is ready even for code that runs during
// static initialisation.
bool& DevelopmentRun() {
  static bool developmentRun = false;
  return developmentRun;
}
std::shared_ptr<Scenario>& RunScenario() {
  static std::shared_ptr<Scenario> scenario;
  return scenario;
}

// The recorder sits below the flow, so the flow takes the trainee's saved answer from it.
[[maybe_unused]] const platform::ListenerId keepsRecordings =
    MicrophoneManager::RecordingSavedEvent().Add([](const platform::AudioClipPtr& clip) {
      // The listener is added before a manager can exist, so it looks the manager up at each
      // event. A clip saved while no scenario is active is not kept here.
      if (auto* scenarios = ScenarioManager::Instance(); scenarios && scenarios->activeScenario)
        scenarios->activeScenario->recording = clip;
    });
}  // namespace

bool ScenarioManager::IsDevelopmentRun() { return DevelopmentRun(); }
void ScenarioManager::SetDevelopmentRun(bool developmentRun) { DevelopmentRun() = developmentRun; }
void ScenarioManager::OverrideScenario(std::shared_ptr<Scenario> scenario) { RunScenario() = std::move(scenario); }

void ScenarioManager::OnFirstFrame() {
  // The override wins over the test scenario, which wins over mobileScenario. With both test
  // switches on, a run not marked as development still plays mobileScenario. If the test scenario
  // is chosen but not set, nothing is active and the error below follows.
  activeScenario = mobileScenario;
  if (RunScenario()) activeScenario = RunScenario();
  else if (useTestScenario && (!useTestScenarioInEditorOnly || IsDevelopmentRun())) activeScenario = TestScenario;
  if (!activeScenario) {
    platform::Log::Error("No Scenario is active. Please select a scenario to start");
    return;
  }
  PlayScenario();
}

void ScenarioManager::SetActiveScenario(std::shared_ptr<Scenario> scenario) {
  activeScenario = std::move(scenario);
  PlayScenario();
}

void ScenarioManager::ReloadScenario() { PlayScenario(); }

void ScenarioManager::InstantiateSequenceManager() {
  platform::Content* content = platform::Content::Current();
  if (!sequenceManagerTemplate || !content) {
    platform::Log::Error("ScenarioManager on '" + GetNode().Name() + "' cannot make the sequence manager: " +
                         (content ? "sequenceManagerTemplate is not set" : "no content is open"));
    return;
  }
  // PlayScenario searches by this name, so without it the next replay would make a second manager.
  if (platform::Node* made = content->Instantiate(*sequenceManagerTemplate, nullptr)) made->SetName(SEQUENCE_MANAGER);
}

void ScenarioManager::PlayScenario() {
  if (!activeScenario) {
    platform::Log::Error("No Scenario is active. Please select a scenario to start");
    return;
  }
  if (!platform::Engine::Current().FindByName(SEQUENCE_MANAGER)) {
    platform::Log::Info("Instantiating SequenceManager...");
    InstantiateSequenceManager();
  }
  // Reset before the hand-over, so that the first brief step of a replay starts at Briefs[0]
  // again.
  activeScenario->BriefIndex = 0;
  if (SequenceManager* manager = SequenceManager::Instance()) manager->StartScenario(*activeScenario);
}

}  // namespace quillfern::velmora
