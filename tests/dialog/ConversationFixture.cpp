/*
 * Starts the conversation from files in the content copy and gives tests access to its running
 * parts. StartConversation has to come first, because the lookups search the live scene and the
 * answer and end records fill through listeners it attaches. Nodes are looked up again on each
 * call rather than cached. Waiting comes in two kinds: game time for what the simulation does, and
 * wall time for work on other threads.
 */
#include "dialog/ConversationFixture.h"

#include <chrono>
#include <thread>

#include "dialog/InteractiveDialogSequence.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/audio/AudioSource.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "voice/VelVoiceButton.h"

namespace dialog_test {

using quillfern::velmora::DialogController;

namespace {
constexpr const char* kStepTemplate = "templates/steps/test-conversation.json";
constexpr const char* kScene = "scenes/office-conversation.json";
}

void ConversationFixture::StartConversation(const std::string& dialogJson, Signals signals) {
  if (!dialogJson.empty()) folder.Write("Scripts/dialog.json", dialogJson);
  // The step is a single SceneSequence that names the scene to load. The disclaimer is queued
  // behind it, so there is a next step to move on to when the conversation is skipped.
  WriteJson(kStepTemplate, {{"root", {{"name", "Conversation"},
                                      {"components", {{{"type", "SceneSequence"}, {"fields", {{"sceneName", "Office Conversation"}}}}}}}}});
  Play({kStepTemplate, "templates/steps/disclaimer.json"});
  // The controller comes with the scene, so nothing below can be reached before it appears.
  RunUntil([this] { return engine->FindFirst<DialogController>() != nullptr; });
  DialogController& controller = Controller();
  // Stopping and disabling the timeline keeps its signals from mixing with the test's, and
  // clearing the pointer leaves the controller no timeline to drive.
  if (signals == Signals::ByTest) {
    Director().Stop();
    Director().SetEnabled(false);
    controller.director = nullptr;
  }
  controller.AnswerAccepted.Add([this](const quillfern::velmora::DialogAnswer& a) { answers.push_back(a); });
  controller.DialogEndedEvent.Add([this] { ++ended; });
  // The script loads in wall time, hence StepUntil. A failed load also ends the wait, since only
  // IsLoading is checked. On a timeout the ASSERT leaves this function, not the calling test.
  ASSERT_TRUE(StepUntil([&] { return controller.Dialog() && !controller.Dialog()->IsLoading(); }));
  // The intro is over and the answer cooldown, counted from the start of the run, has passed.
  auto* step = engine->FindFirst<quillfern::velmora::InteractiveDialogSequence>();
  RunUntil([&] { return step->IsStarted() && controller.CanUserInteract(); });
}

DialogController& ConversationFixture::Controller() const {
  auto* controller = engine->FindFirst<DialogController>();
  EXPECT_TRUE(controller) << "no dialog controller at " << Now() << " s";
  return *controller;
}

// Looks only at direct children of the scene's roots for one named "Dialog". `change` gets the
// fields by reference, so for example setting fields["skipAnimToFirstDialog"] lands in the JSON
// that is written back.
void ConversationFixture::EditController(const std::function<void(nlohmann::json& fields)>& change) const {
  nlohmann::json scene = ReadJson(kScene);
  for (auto& root : scene["roots"]) {
    if (!root.contains("children")) continue;
    for (auto& child : root["children"])
      if (child["name"] == "Dialog")
        for (auto& component : child["components"])
          if (component["type"] == "DialogController") change(component["fields"]);
  }
  WriteJson(kScene, scene);
}

platform::TimelinePlayer& ConversationFixture::Director() const {
  return *Node("Dialog").GetComponent<platform::TimelinePlayer>();
}

// Each lookup passes null on, so a missing Marla, Voice or AudioSource is reported by the one
// check.
platform::AudioSource& ConversationFixture::MarlasVoice() const {
  platform::Node* marla = engine->FindByName("Marla");
  platform::Node* voice = marla ? marla->Find("Voice") : nullptr;
  auto* source = voice ? voice->GetComponent<platform::AudioSource>() : nullptr;
  EXPECT_TRUE(source) << "Marla has no Voice with an AudioSource";
  return *source;
}

// Paths start below "Conversation Scene", without naming it.
platform::Node& ConversationFixture::Node(const std::string& path) const {
  platform::Node* root = engine->FindByName("Conversation Scene");
  platform::Node* node = root ? root->Find(path) : nullptr;
  EXPECT_TRUE(node) << "no node Conversation Scene/" << path;
  return *node;
}

// Options count from 1 in node names but from 0 in the script: Button(1) belongs to
// userOptions[0].
quillfern::velmora::VelVoiceButton& ConversationFixture::Button(int i) const {
  return *Node("Options/Option " + std::to_string(i)).GetComponent<quillfern::velmora::VelVoiceButton>();
}

platform::TextLabel& ConversationFixture::Label(int i) const {
  return *Node("Options/Option " + std::to_string(i) + "/Label").GetComponent<platform::TextLabel>();
}

platform::BoxCollider& ConversationFixture::Collider(int i) const {
  return *Node("Options/Option " + std::to_string(i)).GetComponent<platform::BoxCollider>();
}

// Reads the panel's own active flag, not that of its parents.
bool ConversationFixture::OptionsUp() const { return Node("Options").ActiveSelf(); }
bool ConversationFixture::ExplanationUp() const { return Node("Explanation").ActiveSelf(); }

// Meant for Signals::ByTest, as it plays the timeline's role. AskPart(2) ends part 0, then twice
// answers with Tab, waits for the options to close, and signals the next part's start and end.
void ConversationFixture::AskPart(int part) {
  PartEnded();
  for (int i = 0; i < part; ++i) {
    RunFor(0.1);
    Press(platform::Key::Tab);
    RunUntil([this] { return !OptionsUp(); });
    PartEnded();  // the end of the same line again: nothing more
    PartStarted();
    PartEnded();
  }
  // One more frame lets the last signal take effect before the test looks.
  RunFor(kFrame);
}

// Down and up each get their own step, so a press advances the game by two frames.
void ConversationFixture::Press(platform::Key key) {
  engine->GetInput().QueueKeyDown(key);
  engine->Step();
  engine->GetInput().QueueKeyUp(key);
  engine->Step();
}

// A timeout fails the test but still returns the time waited.
double ConversationFixture::SecondsUntil(const std::function<bool()>& done, double maxSeconds) {
  const double from = Now();
  EXPECT_TRUE(engine->RunUntil(done, maxSeconds)) << "still waiting after " << maxSeconds << " s";
  return Now() - from;
}

bool ConversationFixture::StepUntil(const std::function<bool()>& done, double wallSeconds) {
  // `done` is tested before the deadline, so a condition that already holds succeeds without a
  // frame. The short sleep gives other threads time to work. A timeout only returns false, so
  // callers must check it.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    engine->Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A change is seen only at a frame boundary, so it may show late but not early. For an expected 1
// s, about 0.999999 to 1.0208 s passes: 1.5 frames of 1/72 s above, and only rounding below.
void ExpectAfter(double seconds, double expected, const char* what) {
  EXPECT_GE(seconds, expected - 1e-6) << what;
  EXPECT_LE(seconds, expected + 1.5 * kFrame) << what;
}

}  // namespace dialog_test
