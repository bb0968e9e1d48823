// The voice widgets on a recogniser fed by a file microphone and a scripted client: the word
// distances the similarity check logs, voice buttons of both comparison types, the scale that
// follows the level and the debug panel's texts and placement.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "core/TextUtils.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/log/Log.h"
#include "platform/math/Math.h"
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

using platform::AudioClip;
using platform::speech::SpeechService;
using quillfern::velmora::VelVoiceButton;
using quillfern::voice::SpeechRecognitionManager;
using quillfern::voice::VoiceDebugUI;
using quillfern::voice::VoiceReactiveScale;
using testing_support::ScriptedSpeechToText;
using testing_support::SpeechJournal;

// The distance reported when two phrases are too far apart to be measured within the limit. As the
// largest int it exceeds any smaller threshold, so a plain comparison with the threshold rejects
// it.
constexpr int kNoMatch = INT_MAX;

// Gives each test a running recogniser whose two inputs are under its control: sound goes in
// through the file microphone and sets the level, while recognised phrases go in through the
// journal. The two are independent, so a phrase needs no audio and audio yields no phrase by
// itself. Buttons made here report into `clicks`.
class VoiceWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Paths::SetDataFolder(data.Path());
    // Settings are reloaded after the data folder moves, so values come from this test's empty
    // folder.
    platform::Settings::Reload();
    SpeechService::SetBackend(platform::speech::SpeechBackend::Local);
    SpeechService::SetFactory(ScriptedSpeechToText::Factory(journal));
    recogniser = &scene.CreateRoot("Recogniser").AddComponent<SpeechRecognitionManager>();
    engine.RunFor(1.5);  // the client exists and has settled
  }
  void TearDown() override { SpeechService::SetFactory({}); }

  // Lets what was played before end, then plays half a second of a constant `amplitude` into the
  // microphone and runs until the level window holds only that.
  void Speak(float amplitude) {
    engine.RunUntil([&] { return !device.IsPlaying(); }, 10.0);
    // 11025 mono samples at 22050 Hz last 0.5 s. The 0.2 s run that follows ends while the sound
    // is still playing, so callers read the level of a steady signal; the next call waits out the
    // remaining 0.3 s.
    device.Feed(AudioClip::FromSamples("voice", std::vector<float>(22050 / 2, amplitude), 1, 22050));
    engine.RunFor(0.2);
  }
  VelVoiceButton& MakeButton(std::string phrase, VelVoiceButton::ComparisonType type) {
    auto& button = scene.CreateRoot("Button " + phrase).AddComponent<VelVoiceButton>();
    button.activationPhrase = std::move(phrase);
    button.comparisonType = type;
    // Records the phrase the button holds when clicked, so a test with several buttons can tell
    // which one fired.
    button.onClick.Add([this, &button] { clicks.push_back(button.activationPhrase); });
    // The phrase was set after the component was added; this step lets the button declare it to
    // the recogniser.
    engine.Step();
    return button;
  }

  testing_support::TempFolder data;
  platform::Engine engine;
  // Bound to a scene owned by `engine`, so it has to be declared after it.
  platform::Scene& scene = engine.CreateScene("Test");
  platform::Microphone microphone;
  platform::MicrophoneFileDevice& device = microphone.AddDevice<platform::MicrophoneFileDevice>("Test microphone");
  std::shared_ptr<SpeechJournal> journal = std::make_shared<SpeechJournal>();
  SpeechRecognitionManager* recogniser = nullptr;
  std::vector<std::string> clicks;
};

TEST(TextSimilarityTest, LogsTheDistanceOfEachDefaultVariantFromTheReference) {
  platform::Engine engine;
  auto& check = engine.CreateScene("Test").CreateRoot("Check").AddComponent<TextSimilarity>();
  // One entry per default option, in the same order. 10 is still a real distance; anything beyond
  // it becomes kNoMatch.
  const int expected[] = {0, 7, 4, 6, 4, kNoMatch, 3, 10, 10, kNoMatch, kNoMatch};
  ASSERT_EQ(check.options.size(), std::size(expected));
  // The distances are logged during the first step, so the capture has to exist before it.
  platform::LogCapture log;
  engine.Step();
  for (size_t i = 0; i < check.options.size(); ++i) {
    EXPECT_TRUE(log.Contains(check.options[i] + ": " + std::to_string(expected[i]))) << "entry " << i + 1;
    EXPECT_EQ(quillfern::util::TextUtils::DamerauLevenshteinDistance(check.reference, check.options[i]), expected[i]);
  }
  // Equal counts show that each option is logged once and nothing else is.
  EXPECT_EQ(log.Lines().size(), check.options.size());
}

// Without the transposition rule, turning "a b" into "b a" would cost two edits.
TEST(TextSimilarityTest, SwappedNeighboursCostOneEdit) {
  EXPECT_EQ(quillfern::util::TextUtils::DamerauLevenshteinDistance({"a", "b"}, {"b", "a"}, 10), 1);
}

TEST_F(VoiceWidgetsTest, SimilarButtonClicksWithinSixWordEditsOnly) {
  auto& button = MakeButton("Do you feel able to tell me more about what happened?", VelVoiceButton::ComparisonType::Similar);
  // The cases below are chosen around the default threshold, so a changed default stops the test
  // here.
  ASSERT_EQ(button.similarityThreshold, 6);
  struct Case {
    std::string heard;
    bool clicks;
  };
  const Case cases[] = {
      {"do you feel able to tell me more about what happened?", true},
      {"do you feel able to tell me why that happened?", true},  // 3 edits
      {"tell me more about what happened", true},                // 6 edits
      {"want to tell me more about what happened?", true},       // 4 edits
      {"tell me why you think that happened", false},            // 10 edits
      {"why did that happen?", false},                           // 7 words shorter
      {"how old are you?", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.heard);
    // Each case counts only its own click.
    clicks.clear();
    journal->Push(true, {c.heard});
    EXPECT_EQ(clicks.size(), c.clicks ? 1u : 0u);
  }
}

// The distance has a ceiling of its own, separate from the button's threshold. Against the
// one-word phrase "yes", eleven heard words need 10 insertions and still match; twelve need 11,
// which gives INT_MAX and fails even a threshold of 1000.
TEST_F(VoiceWidgetsTest, SimilarButtonNeverMatchesAPhraseMoreThanTenWordsLongerWhateverItsThreshold) {
  auto& button = MakeButton("yes", VelVoiceButton::ComparisonType::Similar);
  button.similarityThreshold = 1000;
  journal->Push(true, {"yes one two three four five six seven eight nine ten"});  // ten words more
  EXPECT_EQ(clicks.size(), 1u);
  journal->Push(true, {"yes one two three four five six seven eight nine ten eleven"});
  // The count is cumulative: still 1 means the longer phrase added no click.
  EXPECT_EQ(clicks.size(), 1u);
}

TEST_F(VoiceWidgetsTest, ExactButtonNeedsThePhraseAsRecognised) {
  MakeButton("hello marla", VelVoiceButton::ComparisonType::Exact);
  MakeButton("Hello Marla", VelVoiceButton::ComparisonType::Exact);
  MakeButton("hello, marla", VelVoiceButton::ComparisonType::Exact);
  // Only the first two match, both through the lower-case button: the first after trimming and
  // lower-casing, the second as it stands. An extra or missing word is enough to fail an exact
  // comparison.
  for (const char* heard : {"  Hello MARLA ", "hello marla", "hello marla please", "hello"}) journal->Push(true, {heard});
  // Recognised phrases are trimmed and lower-cased, so capitals or punctuation never match.
  EXPECT_EQ(clicks, (std::vector<std::string>{"hello marla", "hello marla"}));
}

TEST_F(VoiceWidgetsTest, DisabledButtonIgnoresSpeechAndReEnablingListensAgain) {
  auto& button = MakeButton("i am ready", VelVoiceButton::ComparisonType::Exact);
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 1);
  EXPECT_EQ(recogniser->ExpectedPhrases(), std::vector<std::string>{"i am ready"});

  button.SetEnabled(false);
  // The button withdraws its listener and phrase at once, without a step; the recogniser itself
  // stops only on the next one.
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 0);
  EXPECT_TRUE(recogniser->ExpectedPhrases().empty());
  journal->Push(true, {"i am ready"});
  EXPECT_TRUE(clicks.empty());
  engine.Step();
  EXPECT_FALSE(recogniser->Active()) << "the last listener left, so recognition stops";

  button.SetEnabled(true);
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 1);
  // Gives the recogniser a step to start again now that it has a listener.
  engine.Step();
  journal->Push(true, {"i am ready"});
  EXPECT_EQ(clicks.size(), 1u);

  // A phrase changed while enabled (the dialog sets the option text) is declared again.
  button.activationPhrase = "not yet";
  engine.Step();
  EXPECT_EQ(recogniser->ExpectedPhrases(), std::vector<std::string>{"not yet"});
  platform::Destroy(&button.GetNode());
  // The listener and phrase are checked after a step, by which time the destroyed node has gone.
  engine.Step();
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 0);
  EXPECT_TRUE(recogniser->ExpectedPhrases().empty());
}

TEST_F(VoiceWidgetsTest, ButtonWithVoiceActivationOffNeverListens) {
  auto& node = scene.CreateRoot("Quiet button");
  // Kept inactive while the fields are set, so the button is first enabled with voice activation
  // already off.
  node.SetActive(false);
  auto& button = node.AddComponent<VelVoiceButton>();
  button.enableVoiceActivation = false;
  button.activationPhrase = "yes";
  node.SetActive(true);
  engine.Step();
  journal->Push(true, {"yes"});
  EXPECT_TRUE(clicks.empty());
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 0);
}

TEST_F(VoiceWidgetsTest, ScaleFollowsTheLevelUpToItsMaximum) {
  auto& node = scene.CreateRoot("Orb");
  node.AddComponent<VoiceReactiveScale>();
  // The recogniser works only while the event has listeners; this empty one keeps it running so
  // that there is a level to follow.
  recogniser->PhraseCompletedEvent.AddListener({this, 0}, [](const std::string&) {});
  struct Case {
    float amplitude;
    float level;
    float scale;
  };
  // The level is 200 times the squared amplitude: 0.125 * 200 = 25 for the middle case, which
  // lands halfway between 0.55 and 0.85. Full amplitude gives 200, and the scale stops at its
  // maximum.
  const Case cases[] = {{0.0f, 0.0f, 0.55f}, {std::sqrt(0.125f), 25.0f, 0.7f}, {1.0f, 200.0f, 0.85f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Speak(c.amplitude);
    // Checked first, so that a wrong level is not mistaken for a wrong scale.
    ASSERT_NEAR(recogniser->GetLevel(), c.level, 1e-3);
    for (int axis = 0; axis < 3; ++axis) EXPECT_NEAR(node.LocalScale()[axis], c.scale, 1e-5);
  }
}

TEST_F(VoiceWidgetsTest, ScaleStaysWhenNotFollowingTheVoice) {
  auto& node = scene.CreateRoot("Orb");
  node.AddComponent<VoiceReactiveScale>().scaleWithVoice = false;
  recogniser->PhraseCompletedEvent.AddListener({this, 0}, [](const std::string&) {});
  Speak(1.0f);
  EXPECT_EQ(node.LocalScale(), platform::Vec3(1.0f));
}

TEST_F(VoiceWidgetsTest, DebugPanelShowsListeningStateLogAndLevel) {
  auto& panel = scene.CreateRoot("Debug panel").AddComponent<VoiceDebugUI>();
  auto& info = panel.GetNode().AddComponent<platform::Text>();
  auto& level = scene.CreateRoot("Level").AddComponent<platform::Text>();
  panel.debugInfoText = &info;
  panel.voiceLevelText = &level;
  engine.Step();
  EXPECT_EQ(level.text, "Voice Level: 0");
  EXPECT_EQ(info.text.substr(0, 14), "Not listening\n");

  recogniser->PhraseCompletedEvent.AddListener({this, 0}, [](const std::string&) {});
  // A second key makes this a separate listener, which the panel counts as "Listening (2)".
  recogniser->PhraseCompletedEvent.AddListener({this, 1}, [](const std::string&) {});
  engine.Step();
  journal->Push(true, {"Hello Marla"});
  engine.Step();
  // The state line comes first, then the log in order of arrival, with the phrase shown in its
  // trimmed, lower-cased form.
  EXPECT_EQ(info.text, "Listening (2)\nStarted recording\n\"hello marla\"\n");
  EXPECT_EQ(level.text, "Voice Level: 0") << "silent input";

  struct Case {
    float amplitude;
    std::string shown;
  };
  // Shown with at most two decimals and no trailing zeros: 200 * 0.123² = 3.0258 becomes 3.03, and
  // 200 * 0.15² = 4.5 stays 4.5.
  const Case cases[] = {{0.3f, "Voice Level: 18"}, {0.123f, "Voice Level: 3.03"}, {0.5f, "Voice Level: 50"},
                        {0.15f, "Voice Level: 4.5"}};
  for (const Case& c : cases) {
    Speak(c.amplitude);
    EXPECT_EQ(level.text, c.shown);
  }
}

TEST_F(VoiceWidgetsTest, DebugPanelRidesBesideTheLeftHandTurnedToFaceTheTrainee) {
  auto& hand = scene.CreateRoot("Left hand");
  hand.SetPosition({1.0f, 2.0f, 3.0f});
  hand.SetRotation(platform::math::Euler(0.0f, 90.0f, 0.0f));
  auto& panel = scene.CreateRoot("Debug panel").AddComponent<VoiceDebugUI>();
  panel.leftHand = &hand;
  engine.Step();
  // The hand's right points along -Z once it is turned 90 degrees about Y.
  const platform::Vec3 position = panel.GetNode().Position();
  EXPECT_NEAR(position.x, 1.0f, 1e-5);
  EXPECT_NEAR(position.y, 2.0f, 1e-5);
  // The panel sits 0.2 along the hand's right: 3 - 0.2 = 2.8.
  EXPECT_NEAR(position.z, 2.8f, 1e-5);
  // The hand's yaw of 90 gains 15 degrees, with a roll of -90. Comparing the angle between
  // rotations avoids depending on how each is represented.
  EXPECT_LT(platform::math::Angle(panel.GetNode().Rotation(), platform::math::Euler(0.0f, 105.0f, -90.0f)), 0.01f);
}

}  // namespace
