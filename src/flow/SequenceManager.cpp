/*
 * Plays the steps of a scenario as a chain. StartScenario rewinds and starts LoadNextSequence,
 * which waits, destroys the old node, advances index and instantiates the next template under
 * sequencesHolder. The running step then calls SequenceStarted and SequenceEnded, and the latter
 * starts the next load, so the chain moves on only when a step reports its end. All of this shares
 * index and current: index is advanced in the load routine alone, which lets GoToRecordingSequence
 * redirect the chain by setting it beforehand.
 */
#include "flow/SequenceManager.h"

#include "flow/FennickScreenFade.h"
#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/xr/GazePointer.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(SequenceManager) {
  type.Field("screenFade", &SequenceManager::screenFade)
      .Field("sequencesHolder", &SequenceManager::sequencesHolder)
      .Field("TryAgainSequenceIndex", &SequenceManager::TryAgainSequenceIndex)
      .Field("PositionUpdatedEvent", &SequenceManager::PositionUpdatedEvent)
      .Method("GoToRecordingSequence", &SequenceManager::GoToRecordingSequence)
      .Method("PositionWasUpdated", &SequenceManager::PositionWasUpdated);
}

namespace {
// The name part of the brief rule: templates named "...Brief..." count as brief steps even
// without a BriefSequence on them.
constexpr const char* kBriefName = "Brief";
// Compared with the registered type name, so the string has to match the name used at that type's
// registration.
constexpr const char* kBriefStepType = "BriefSequence";

Scenario* ActiveScenario() {
  ScenarioManager* scenarios = ScenarioManager::Instance();
  return scenarios ? scenarios->activeScenario.get() : nullptr;
}
}  // namespace

void SequenceManager::OnCreate() {
  // The visitor returns false as soon as a pointer is held. With no enabled pointer on an active
  // node the reference stays empty, and the two step reports skip the switching.
  platform::Engine::Current().VisitActive([this](platform::Node& node) {
    if (auto* pointer = node.GetComponent<platform::GazePointer>(); pointer && pointer->Enabled()) reticlePointer = pointer;
    return !reticlePointer;
  });
}

void SequenceManager::StartScenario(const Scenario& scenario) {
  // A load still waiting from the previous run would skip this run's first step.
  StopAllRoutines();
  ClearAll();
  sequences = scenario.Sequences;
  StartRoutine(LoadNextSequence());
}

void SequenceManager::ClearAll() {
  if (platform::Node* node = current.Get()) platform::Destroy(node);
  index = -1;
  current.Reset();
}

void SequenceManager::SequenceStarted() {
  if (reticlePointer) reticlePointer->SetEnabled(true);
}

void SequenceManager::SequenceEnded() {
  if (reticlePointer) reticlePointer->SetEnabled(false);
  // Done before the load is started, because the check needs the ended step's node, which
  // LoadNextSequence destroys.
  if (CurrentIsBriefStep())
    if (Scenario* scenario = ActiveScenario()) scenario->BriefIndex += 1;
  SequenceEndedEvent.Invoke();
  StartRoutine(LoadNextSequence());
}

bool SequenceManager::CurrentIsBriefStep() const {
  platform::Node* node = current.Get();
  if (!node) return false;
  if (node->Name().find(kBriefName) != std::string::npos) return true;
  for (const auto& component : node->Components()) {
    const platform::TypeInfo* type = platform::Registry::Global().TypeOf(*component);
    if (type && type->IsA(kBriefStepType)) return true;
  }
  return false;
}

void SequenceManager::GoToRecordingSequence() {
  // One less than the target because LoadNextSequence adds one: with TryAgainSequenceIndex 3,
  // index becomes 2 and the next load plays step 3.
  index = TryAgainSequenceIndex - 1;
  if (Scenario* scenario = ActiveScenario()) scenario->BriefIndex = 1;
}

void SequenceManager::PositionWasUpdated() { PositionUpdatedEvent.Invoke(); }

platform::Routine SequenceManager::LoadNextSequence() {
  co_await platform::Wait(SECONDS_BETWEEN_SEQUENCES);
  if (platform::Node* node = current.Get()) platform::Destroy(node);
  // The old step is freed before the new one is made.
  co_await platform::EndOfFrame();
  index += 1;
  InstantiateCurrent();
}

void SequenceManager::InstantiateCurrent() {
  current.Reset();
  // Past the last template the chain stops here: current stays empty and no further load is
  // started.
  if (index < 0 || size_t(index) >= sequences.size()) return;
  const auto& tmpl = sequences[size_t(index)];
  platform::Content* content = platform::Content::Current();
  if (!tmpl || !content) {
    platform::Log::Error("Step " + std::to_string(index) + " of the scenario cannot be played: " +
                         (tmpl ? "no content is open" : "its template is missing"));
    return;
  }
  current = content->Instantiate(*tmpl, sequencesHolder.Get());
}

}  // namespace quillfern::velmora
