// The voice widgets as content authors write them in scene files: every authored field and
// reference arrives, and a button loaded from a file is clicked by its phrase.
#include <gtest/gtest.h>

#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "platform/ui/Text.h"
#include "support/TempFolder.h"
#include "voice/ScriptedSpeechToText.h"
#include "voice/SpeechRecognitionManager.h"
#include "voice/TextSimilarity.h"
#include "voice/VelVoiceButton.h"
#include "voice/VoiceDebugUI.h"
#include "voice/VoiceReactiveScale.h"

namespace {

using platform::speech::SpeechService;
using quillfern::velmora::VelVoiceButton;

// One authored scene goes through the real loading path: the project file names it, Content opens
// the folder and the engine builds nodes and components from the JSON. The checks then move from
// data to behaviour. Fields and "#Name" references are compared with what was authored, the engine
// runs long enough for recognition to start, and a scripted phrase has to travel from the
// recogniser through the button to its authored onClick binding. The speech factory is shared by
// the whole process, so it is put in place before the scene loads and cleared at the end.
TEST(VoiceContentTest, SceneFileConfiguresTheVoiceWidgets) {
  testing_support::TempFolder folder;
  platform::Paths::SetDataFolder(folder.Path());
  platform::Settings::Reload();
  auto journal = std::make_shared<testing_support::SpeechJournal>();
  SpeechService::SetBackend(platform::speech::SpeechBackend::Local);
  SpeechService::SetFactory(testing_support::ScriptedSpeechToText::Factory(journal));
  folder.Write("project.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}]})");
  folder.Write("scenes/start.json", R"({"roots": [
    {"name": "Recogniser", "components": [{"type": "SpeechRecognitionManager", "fields": {"verbosity": "Verbose"}}]},
    {"name": "Panel"},
    {"name": "Hand"},
    {"name": "Answer", "components": [
      {"type": "BoxCollider"},
      {"type": "VelVoiceButton", "fields": {
        "activationPhrase": "tell me more", "comparisonType": "Similar", "similarityThreshold": 1,
        "GazeTimeout": 3, "onClick": [{"target": "#Panel", "method": "SetActive", "value": false}]}}]},
    {"name": "Orb", "components": [{"type": "VoiceReactiveScale", "fields": {"scaleMin": 0.4, "scaleMax": 0.9, "scaleWithVoice": false}}]},
    {"name": "Debug", "components": [
      {"type": "VoiceDebugUI", "fields": {"debugInfoText": "#Debug/Info:Text", "voiceLevelText": "#Debug/Level:Text", "leftHand": "#Hand"}}],
     "children": [{"name": "Info", "components": [{"type": "Text"}]}, {"name": "Level", "components": [{"type": "Text"}]}]},
    {"name": "Check", "components": [{"type": "TextSimilarity", "fields": {"reference": "a b", "options": ["b a", "a b c"]}}]}
  ]})");
  platform::ContentErrors errors;
  auto content = platform::Content::Open(folder.Path(), errors);
  ASSERT_NE(content, nullptr);
  platform::Engine engine;
  engine.SetSceneSource(content.get());
  // Capturing starts before the load so that errors raised while the scene is read are seen; the
  // same capture later holds the distances logged by TextSimilarity.
  platform::LogCapture log;
  ASSERT_TRUE(engine.LoadSceneNow(0));
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, platform::LogLevel::Error) << line.text;

  auto* button = engine.FindByName("Answer")->GetComponent<VelVoiceButton>();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->activationPhrase, "tell me more");
  EXPECT_EQ(button->comparisonType, VelVoiceButton::ComparisonType::Similar);
  // One allowed edit instead of the default six, which makes the phrase pushed at the end sit
  // exactly on the limit.
  EXPECT_EQ(button->similarityThreshold, 1);
  EXPECT_FLOAT_EQ(button->GazeTimeout, 3.0f);
  auto* scale = engine.FindByName("Orb")->GetComponent<quillfern::voice::VoiceReactiveScale>();
  ASSERT_NE(scale, nullptr);
  // These bounds differ from the 0.55 and 0.85 that an unconfigured component uses, so a field
  // lost in loading would show.
  EXPECT_FLOAT_EQ(scale->scaleMin, 0.4f);
  EXPECT_FLOAT_EQ(scale->scaleMax, 0.9f);
  EXPECT_FALSE(scale->scaleWithVoice);
  auto* panel = engine.FindByName("Debug")->GetComponent<quillfern::voice::VoiceDebugUI>();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->leftHand.Get(), engine.FindByName("Hand"));
  ASSERT_TRUE(panel->debugInfoText && panel->voiceLevelText);
  EXPECT_EQ(&panel->debugInfoText->GetNode(), engine.FindByName("Info"));
  EXPECT_EQ(&panel->voiceLevelText->GetNode(), engine.FindByName("Level"));

  engine.RunFor(1.5);
  // Distances count words, not letters: swapping "a" and "b" is one edit, and so is adding "c".
  EXPECT_TRUE(log.Contains("b a: 1"));
  EXPECT_TRUE(log.Contains("a b c: 1"));
  EXPECT_EQ(panel->voiceLevelText->text, "Voice Level: 0");
  // The single listener is the button; the 14 characters compared are the state line with its
  // newline, leaving out the log below it.
  EXPECT_EQ(panel->debugInfoText->text.substr(0, 14), "Listening (1)\n");
  journal->Push(true, {"tell me mare"});  // one word off
  // FindByName passes over inactive nodes, so a null result means the panel was hidden.
  EXPECT_EQ(engine.FindByName("Panel"), nullptr) << "the phrase clicked the button, whose binding hid the panel";
  SpeechService::SetFactory({});
}

}  // namespace
