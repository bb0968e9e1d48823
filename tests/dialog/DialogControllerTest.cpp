// The conversation controller in the shipped conversation scene, its timeline's signals given
// by the test: the right and the wrong answer with their timings, the cooldown, the next key and
// the answer keys, the waiting sweep, the muted voice, a script without parts, and broken
// scripts and templates, which leave a step that can still be skipped.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialog/ConversationFixture.h"
#include "dialog/DialogController.h"
#include "flow/Sequence.h"
#include "platform/audio/AudioSource.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "voice/SpeechRecognitionManager.h"
#include "voice/VelVoiceButton.h"

using quillfern::velmora::DialogAnswer;
using quillfern::velmora::DialogController;
using quillfern::velmora::VelmoraAudioLibrary;
using quillfern::voice::SpeechRecognitionManager;

namespace dialog_test {
namespace {

const platform::Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};

bool SameColour(const platform::Color& a, const platform::Color& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

struct Conversation : ConversationFixture {
  const std::vector<DialogPart>& Parts() { return *Controller().Dialog()->parts; }
  bool Muted() { return MarlasVoice().mute; }
  platform::Color Background(int i) {
    return Node("Options/Option " + std::to_string(i)).GetComponent<platform::SpriteRenderer>()->color;
  }
  bool Listening(int i) { return Button(i).Enabled(); }
  int RecogniserListeners() { return SpeechRecognitionManager::Instance()->PhraseCompletedEvent.ListenerCount(); }
  platform::AudioClipPtr Clip(const char* which) {
    auto* library = VelmoraAudioLibrary::Instance();
    return std::string(which) == "correct" ? library->cardButtonCorrect : library->cardButtonWrong;
  }
};

TEST_F(Conversation, TheLineEndShowsThePartsOptionsMutesTheVoiceAndStartsTheSweep) {
  StartConversation();
  EXPECT_FALSE(OptionsUp());
  EXPECT_FALSE(Muted());
  PartEnded();
  EXPECT_TRUE(OptionsUp());
  EXPECT_TRUE(Muted());
  EXPECT_TRUE(Controller().IsRewinding());
  for (int i : {1, 2}) {
    EXPECT_EQ(Label(i).text, Parts()[0].userOptions[size_t(i - 1)]);
    EXPECT_EQ(Button(i).activationPhrase, Label(i).text);
    EXPECT_TRUE(Collider(i).Enabled());
    EXPECT_TRUE(Listening(i));
  }
}

TEST_F(Conversation, ARightAnswerClosesThePanelASecondLaterAndTheLinePlaysOn) {
  StartConversation();
  PartEnded();
  RunFor(0.2);
  Button(1).Clicked();  // the first option is the right one of the first part
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].part, 1);
  EXPECT_EQ(answers[0].option, 1);
  EXPECT_TRUE(answers[0].correct);
  EXPECT_EQ(Button(1).clip, Clip("correct"));
  EXPECT_FALSE(Collider(1).Enabled());
  EXPECT_FALSE(Collider(2).Enabled());
  EXPECT_TRUE(OptionsUp());

  ExpectAfter(SecondsUntil([&] { return !OptionsUp(); }), 1.0, "the panel closes");
  EXPECT_FALSE(Controller().IsRewinding());
  for (int i : {1, 2}) {
    EXPECT_TRUE(Collider(i).Enabled()) << i;
    EXPECT_TRUE(SameColour(Label(i).color, platform::Color::White())) << i;
    EXPECT_TRUE(SameColour(Background(i), platform::Color::White())) << i;
  }
  EXPECT_FALSE(ActiveScenario().wrongAnswerWasSelected);

  // The end of the same line passing again changes nothing; the next line brings part 2.
  PartEnded();
  EXPECT_FALSE(OptionsUp());
  EXPECT_FALSE(Controller().IsRewinding());
  EXPECT_TRUE(Muted());  // muted until the next line starts
  PartStarted();
  EXPECT_FALSE(Muted());
  EXPECT_EQ(Controller().Index(), 1);
  EXPECT_EQ(Label(1).text, Parts()[1].userOptions[0]);
  EXPECT_EQ(Label(2).text, Parts()[1].userOptions[1]);
}

TEST_F(Conversation, AWrongAnswerStopsListeningGreysTheOptionShowsWhyThenOffersOnlyTheOther) {
  StartConversation();
  AskPart(1);  // the second part: its first option is the wrong one
  ASSERT_TRUE(OptionsUp());
  const int listeners = RecogniserListeners();
  const double picked = Now();
  Button(1).Clicked();
  EXPECT_TRUE(ActiveScenario().wrongAnswerWasSelected);
  EXPECT_EQ(Button(1).clip, Clip("wrong"));
  EXPECT_EQ(Button(1).animationName, DialogController::CARD_ITEM_WRONG);
  EXPECT_TRUE(Button(1).shouldPlayAnimationOnTrigger);
  EXPECT_EQ(Node("Explanation/Text").GetComponent<platform::TextLabel>()->text, Parts()[1].explanation);
  ASSERT_FALSE(answers.empty());
  EXPECT_FALSE(answers.back().correct);
  EXPECT_EQ(answers.back().text, Parts()[1].userOptions[0]);

  // After one second the wrong button no longer listens for its phrase.
  ExpectAfter(SecondsUntil([&] { return !Listening(1); }), 1.0, "the wrong option stops listening");
  EXPECT_EQ(RecogniserListeners(), listeners - 1);
  EXPECT_TRUE(Listening(2));
  EXPECT_TRUE(OptionsUp());
  // After three, it is grey and the explanation replaces the panel.
  SecondsUntil([&] { return ExplanationUp(); });
  ExpectAfter(Now() - picked, 3.0, "the explanation shows");
  EXPECT_FALSE(OptionsUp());
  EXPECT_TRUE(SameColour(Label(1).color, kGrey));
  EXPECT_TRUE(SameColour(Background(1), kGrey));
  EXPECT_TRUE(SameColour(Background(2), platform::Color::White()));

  // Dismissed, the panel is back a second later with only the other option pressable.
  Node("Explanation/Got It").GetComponent<quillfern::vr::VRButton>()->Clicked();
  ExpectAfter(SecondsUntil([&] { return OptionsUp(); }), 1.0, "the panel returns");
  EXPECT_FALSE(ExplanationUp());
  EXPECT_FALSE(Collider(1).Enabled());
  EXPECT_TRUE(Collider(2).Enabled());
  EXPECT_FALSE(Listening(1));
  EXPECT_TRUE(Button(1).animationName.empty());

  Button(2).Clicked();
  ExpectAfter(SecondsUntil([&] { return !OptionsUp(); }), 1.0, "the right answer closes the panel");
  EXPECT_TRUE(Listening(1));  // both options are reset for the next part
  EXPECT_TRUE(SameColour(Label(1).color, platform::Color::White()));
  EXPECT_TRUE(ActiveScenario().wrongAnswerWasSelected);  // the flag stays set for the run
  ASSERT_EQ(answers.size(), 3u);  // the first part passed by the key, then the wrong and the right pick
  EXPECT_TRUE(answers.back().correct);
}

TEST_F(Conversation, AnswersWithinTwoSecondsOfAnAcceptedOneAreIgnored) {
  StartConversation();
  PartEnded();
  Button(1).Clicked();
  Button(1).VelVoiceButtonHandlePhraseComplete(Button(1).activationPhrase);  // the same choice spoken too
  RunFor(1.9);
  Button(2).Clicked();
  Press(platform::Key::Num2);
  EXPECT_EQ(answers.size(), 1u);
  EXPECT_FALSE(ActiveScenario().wrongAnswerWasSelected);
  EXPECT_FALSE(Controller().CanUserInteract());
  RunFor(0.2);
  EXPECT_TRUE(Controller().CanUserInteract());
}

TEST_F(Conversation, TheNextKeyPassesTheQuestionWithoutTheRightAnswersSound) {
  StartConversation();
  PartEnded();
  const double pressed = Now() + kFrame;
  Press(platform::Key::Tab);
  SecondsUntil([&] { return !OptionsUp(); });
  ExpectAfter(Now() - pressed, 1.0, "the panel closes");
  for (int i : {1, 2}) {
    EXPECT_NE(Button(i).clip, Clip("correct")) << i;
    EXPECT_EQ(Button(i).clip, VelmoraAudioLibrary::Instance()->defaultInteraction) << i;
  }
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].option, 0);
  EXPECT_FALSE(Controller().IsRewinding());
  EXPECT_FALSE(ActiveScenario().wrongAnswerWasSelected);
}

TEST_F(Conversation, TheAnswerKeysChooseTheOptionsAndTheNextKeyDismissesTheExplanation) {
  StartConversation();
  AskPart(1);
  Press(platform::Key::Num1);  // wrong in the second part
  EXPECT_TRUE(ActiveScenario().wrongAnswerWasSelected);
  RunUntil([&] { return ExplanationUp(); });
  const double pressed = Now() + kFrame;
  Press(platform::Key::Tab);
  SecondsUntil([&] { return OptionsUp(); });
  ExpectAfter(Now() - pressed, 1.0, "the panel returns");
  EXPECT_FALSE(ExplanationUp());
  Press(platform::Key::Num2);
  ASSERT_EQ(answers.size(), 3u);
  EXPECT_EQ(answers.back().option, 2);
  EXPECT_TRUE(answers.back().correct);
}

TEST_F(Conversation, TheSweepRunsAlittleOverThreeSecondsOfFrameTimeAndStartsAgainAtTheLineEnd) {
  StartConversation();
  PartEnded();
  ASSERT_TRUE(Controller().IsRewinding());
  const double length = SecondsUntil([&] { return !Controller().IsRewinding(); });
  // Checked at each frame before the frame's time is added: off at the first check past 3 s.
  EXPECT_GT(length, 3.0);
  EXPECT_LE(length, 3.0 + 2.5 * kFrame);
  EXPECT_GT(Controller().RewindTime(), 3.0f);
  EXPECT_TRUE(Muted());
  // Played forward to the end of the line again, the sweep restarts; the panel stays as it is.
  PartEnded();
  EXPECT_TRUE(Controller().IsRewinding());
  EXPECT_EQ(Controller().RewindTime(), 0.0f);
  EXPECT_TRUE(OptionsUp());
  EXPECT_TRUE(Muted());
}

TEST_F(Conversation, EachPartEndAfterTheLastRaisesTheEndAndTheStepEnds) {
  StartConversation();
  for (int part = 0; part < 3; ++part) {
    PartEnded();
    RunUntil([&] { return Controller().CanUserInteract(); });
    Press(part == 1 ? platform::Key::Num2 : platform::Key::Num1);
    RunUntil([&] { return !OptionsUp(); });
    PartStarted();
  }
  EXPECT_EQ(ended, 0);
  PartEnded();  // the end of the closing line
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(OptionsUp());
  EXPECT_FALSE(ActiveScenario().wrongAnswerWasSelected);
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence()->Name() == "Disclaimer"; });
}

TEST_F(Conversation, AScriptWithoutPartsEndsAtTheFirstLineEndWithoutOptions) {
  StartConversation(R"({"parts": []})");
  EXPECT_TRUE(log.Contains("Loaded dialog with 0 parts"));
  PartEnded();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(OptionsUp());
  EXPECT_FALSE(Controller().IsRewinding());
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence()->Name() == "Disclaimer"; });
}

TEST_F(Conversation, APartWithOneOptionIsPlayedPastWithoutAsking) {
  StartConversation(R"({"parts": [{"userOptions": ["Only this"], "correctAnswer": 1},
                                  {"userOptions": ["Right", "Wrong"], "correctAnswer": 1}]})");
  EXPECT_TRUE(log.ContainsFragment("Dialog part 1 of "));
  PartEnded();
  EXPECT_FALSE(OptionsUp());
  EXPECT_FALSE(Controller().IsRewinding());
  EXPECT_FALSE(Muted());
  PartStarted();
  PartEnded();
  EXPECT_TRUE(OptionsUp());
  EXPECT_EQ(Label(1).text, "Right");
}

// The script arrives frames after the controller starts; with startDialogOnStart the first part
// goes on the buttons as soon as it has, without it only at the first line's end. Either way the
// options show only then.
class StartingOnStart : public Conversation, public ::testing::WithParamInterface<bool> {};

TEST_P(StartingOnStart, PutsTheFirstPartOnTheButtonsOnceTheScriptHasArrived) {
  const bool onStart = GetParam();
  EditController([onStart](nlohmann::json& fields) { fields["startDialogOnStart"] = onStart; });
  StartConversation();
  RunFor(kFrame);
  EXPECT_FALSE(OptionsUp());
  for (int i : {1, 2}) {
    EXPECT_EQ(Label(i).text, onStart ? Parts()[0].userOptions[size_t(i - 1)] : "");
    EXPECT_EQ(Button(i).activationPhrase, Label(i).text);
  }
  PartEnded();
  EXPECT_TRUE(OptionsUp());
  EXPECT_EQ(Label(1).text, Parts()[0].userOptions[0]);
  EXPECT_EQ(Label(2).text, Parts()[0].userOptions[1]);
}

INSTANTIATE_TEST_SUITE_P(Cases, StartingOnStart, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("WithTheFlag") : std::string("WithoutIt"); });

// A part whose right answer is neither option: whichever is picked is wrong, shows the
// explanation and marks the scenario; a third option in the file never reaches a button.
struct NeitherRight {
  const char* name;
  int correctAnswer;
  int picked;
};

class WithNeitherOptionRight : public Conversation, public ::testing::WithParamInterface<NeitherRight> {};

TEST_P(WithNeitherOptionRight, EitherPickIsWrongAndTheThirdOptionIsNeverShown) {
  StartConversation(R"({"parts": [{"userOptions": ["First one", "Second one", "Third one"], "correctAnswer": )" +
                    std::to_string(GetParam().correctAnswer) + R"(, "explanation": "Neither."}]})");
  PartEnded();
  ASSERT_TRUE(OptionsUp());
  EXPECT_EQ(Label(1).text, "First one");
  EXPECT_EQ(Label(2).text, "Second one");
  Button(GetParam().picked).Clicked();
  EXPECT_TRUE(ActiveScenario().wrongAnswerWasSelected);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_FALSE(answers[0].correct);
  SecondsUntil([&] { return ExplanationUp(); });
  EXPECT_EQ(Node("Explanation/Text").GetComponent<platform::TextLabel>()->text, "Neither.");
  for (int i : {1, 2}) EXPECT_NE(Label(i).text, "Third one");
}

INSTANTIATE_TEST_SUITE_P(Cases, WithNeitherOptionRight,
                         ::testing::Values(NeitherRight{"ZeroPickedFirst", 0, 1}, NeitherRight{"ZeroPickedSecond", 0, 2},
                                           NeitherRight{"ThreePickedFirst", 3, 1}, NeitherRight{"ThreePickedSecond", 3, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// Broken scripts: one error line, no crash, and the step still ends when skipped.
struct BrokenScript {
  const char* name;
  const char* text;  // nullptr: the file is removed
  const char* error;
};

class WithABrokenScript : public Conversation, public ::testing::WithParamInterface<BrokenScript> {};

TEST_P(WithABrokenScript, LogsOneLineAndTheStepCanBeSkipped) {
  if (GetParam().text) folder.Write("Scripts/dialog.json", GetParam().text);
  else std::filesystem::remove(folder.Path() + "/Scripts/dialog.json");
  StartConversation();
  EXPECT_EQ(log.Count(std::string("The dialog script ") + folder.Path() + "/Scripts/dialog.json cannot be used (" +
                      GetParam().error + "): the conversation asks no questions and ends after its first line."),
            1);
  Press(platform::Key::Space);
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence()->Name() == "Disclaimer"; });
  EXPECT_EQ(ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, WithABrokenScript,
                         ::testing::Values(BrokenScript{"Missing", nullptr, "the file could not be read"},
                                           BrokenScript{"NotJson", "{parts", "it is not JSON"},
                                           BrokenScript{"WithoutParts", R"({"questions": []})", "it has no \"parts\" array"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Conversation, AMissingScriptEndsTheConversationAtTheFirstLineEnd) {
  std::filesystem::remove(folder.Path() + "/Scripts/dialog.json");
  StartConversation();
  PartEnded();
  EXPECT_EQ(ended, 1);
  EXPECT_FALSE(OptionsUp());
}

TEST_F(Conversation, ATemplateWithoutItsOptionsNamesWhatIsMissingAndCanBeSkipped) {
  EditController([](nlohmann::json& fields) { fields.erase("option2"); });
  StartConversation();
  EXPECT_TRUE(log.ContainsFragment("DialogController on 'Dialog' lacks option2: it shows no options"));
  PartEnded();
  EXPECT_FALSE(OptionsUp());
  EXPECT_EQ(ended, 0);
  Press(platform::Key::Tab);
  Press(platform::Key::Space);
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence()->Name() == "Disclaimer"; });
}

// With a UI-mode switcher, the controller swaps its references for the shown mode's copies before
// it finds its buttons: in the screen mode it asks on the screen copy of the options, and the
// world copy stays hidden and empty.
TEST_F(Conversation, WithASwitcherTheQuestionIsAskedOnTheShownModesCopyOfTheOptions) {
  nlohmann::json scene = ReadJson("scenes/office-conversation.json");
  for (auto& root : scene["roots"]) {
    if (root["name"] != "Conversation Scene") continue;
    nlohmann::json screen;
    for (const auto& child : root["children"])
      if (child["name"] == "Options") screen = child;
    ASSERT_FALSE(screen.is_null());
    screen["name"] = "Screen Options";
    root["children"].push_back(screen);
    const std::string world = "#Conversation Scene/Options", copy = "#Conversation Scene/Screen Options";
    nlohmann::json pairs = {{{"vrItem", world}, {"nonVrItem", copy}}};
    for (const char* option : {"/Option 1/Label:WorldText", "/Option 2/Label:WorldText"})
      pairs.push_back({{"vrItem", world + option}, {"nonVrItem", copy + option}});
    root["children"].push_back(
        {{"name", "Switcher"}, {"components", {{{"type", "PlatformSpecificUI"}, {"fields", {{"buttonReferences", pairs}}}}}}});
  }
  WriteJson("scenes/office-conversation.json", scene);
  EditController([](nlohmann::json& fields) { fields["psui"] = "#Conversation Scene/Switcher:PlatformSpecificUI"; });
  StartConversation();

  PartEnded();
  EXPECT_TRUE(Node("Screen Options").ActiveSelf());
  EXPECT_FALSE(OptionsUp());
  for (int i : {1, 2}) {
    const std::string option = "Screen Options/Option " + std::to_string(i);
    EXPECT_EQ(Node(option + "/Label").GetComponent<platform::TextLabel>()->text, Parts()[0].userOptions[size_t(i - 1)]);
    EXPECT_EQ(Label(i).text, "");
  }
  Node("Screen Options/Option 1").GetComponent<quillfern::velmora::VelVoiceButton>()->Clicked();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].correct);
  RunUntil([&] { return !Node("Screen Options").ActiveSelf(); });
}

}  // namespace
}  // namespace dialog_test
