/*
 * Shows the active scenario's disclaimer and holds the step for its duration. The first frame
 * copies the text to the label and the seconds to a member, and Timeline later waits on that copy.
 */
#include "flow/DisclaimerSequence.h"

#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/ui/TextLabel.h"

namespace quillfern::velmora {

struct DisclaimerSequenceRegistration {
  static void Describe(platform::TypeBuilder<DisclaimerSequence>& type) {
    type.Field("disclaimerText", &DisclaimerSequence::disclaimerText);
  }
};

VELMORA_REGISTER(DisclaimerSequence, Sequence) { DisclaimerSequenceRegistration::Describe(type); }

void DisclaimerSequence::OnFirstFrame() {
  // The base call starts the step's routine, but that routine first waits a frame, so
  // disclaimerSeconds is set before Timeline reads it.
  Sequence::OnFirstFrame();
  ScenarioManager* scenarios = ScenarioManager::Instance();
  Scenario* scenario = scenarios ? scenarios->activeScenario.get() : nullptr;
  // Without a scenario the label keeps its authored text and the wait is 0 seconds.
  if (!scenario) return;
  ShowText(scenario->DisclaimerText);
  disclaimerSeconds = float(scenario->DisclaimerSeconds);
}

void DisclaimerSequence::ShowText(const std::string& text) {
  if (!disclaimerText) {
    platform::Log::Warning(TypeName() + " on '" + GetNode().Name() + "' has no disclaimerText label to show its text");
    return;
  }
  disclaimerText->text = text;
}

platform::Routine DisclaimerSequence::Timeline() { co_await platform::Wait(disclaimerSeconds); }

}  // namespace quillfern::velmora
