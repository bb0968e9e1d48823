// Call-to-action steps: which of a button press and a spoken phrase completes the step for
// each kind of step, the sound of a spoken completion, and letting go of the recogniser.
#include <gtest/gtest.h>

#include "presentation/AudioManager.h"
#include "flow/CTASequence.h"
#include "flow/SequenceManager.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "platform/analytics/Analytics.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"
#include "voice/SpeechRecognitionManager.h"
#include "support/TempFolder.h"
#include "vr/VRButton.h"

namespace {

using quillfern::velmora::CTASequence;
using CTAType = CTASequence::CTAType;

// Holds the services a call-to-action step works with: sequence manager, recogniser, audio and one
// button. Tests build a step with MakeStep, then act on the button or recogniser directly, without
// any speech input.
struct CallToAction : ::testing::Test {
  testing_support::TempFolder data;
  platform::Engine engine;
  platform::AudioHeadlessOutput output;
  // Bound to a scene of the engine above, so it has to stay declared after it.
  platform::Scene& scene = engine.CreateScene("Test");
  quillfern::voice::SpeechRecognitionManager* recogniser = nullptr;
  quillfern::audio::AudioManager* audio = nullptr;
  quillfern::vr::VRButton* button = nullptr;

  CallToAction() {
    // Sends analytics into the temporary folder, so a test run leaves nothing behind elsewhere.
    platform::Analytics::SetSinkPath(data.Path() + "/analytics.jsonl");
    engine.AddSystem(&output);
    scene.CreateRoot("Sequence Manager").AddComponent<quillfern::velmora::SequenceManager>();
    // The recogniser stays disabled: the test raises its phrase event as the service would.
    auto& node = scene.CreateRoot("Recogniser");
    recogniser = &node.AddComponent<quillfern::voice::SpeechRecognitionManager>();
    recogniser->SetEnabled(false);
    platform::Node& services = scene.CreateRoot("Services");
    audio = &services.AddComponent<quillfern::audio::AudioManager>();
    // The clip's name matters: the sound test finds the playing node as "sfx-click".
    services.AddComponent<quillfern::velmora::VelmoraAudioLibrary>().defaultInteraction =
        platform::AudioClip::Create("click", 2205, 1, 22050);
    button = &scene.CreateRoot("Button").AddComponent<quillfern::vr::VRButton>();
  }

  // Builds the step on an inactive node and activates it only once every field is set, so it never
  // starts without its button or phrase. The engine step at the end lets it start before the test
  // acts.
  CTASequence& MakeStep(CTAType type, bool listenFromStart) {
    platform::Node& node = scene.CreateRoot("Step");
    node.SetActive(false);
    auto& step = node.AddComponent<CTASequence>();
    step.cta = button;
    step.ctaType = type;
    step.ctaPhrase = "I'm Ready";
    // Sets the field through the registry by its content name. The cast relies on the field being
    // a bool; changing its type or name means changing this line too.
    auto* field = platform::Registry::Global().Find("CTASequence")->FindField("startRecordingOnStart");
    *static_cast<bool*>(field->address(&step)) = listenFromStart;
    node.SetActive(true);
    engine.Step();
    return step;
  }
};

// Click goes to the button; the other three raise the recogniser's phrase event with different
// texts.
enum class Action { Click, Phrase, PhraseInOtherCase, PhraseWithExtraWord };

struct CtaCase {
  const char* name;
  CTAType type;
  // Value for startRecordingOnStart. When false, a spoken phrase must not complete even a step
  // whose type allows voice.
  bool listenFromStart;
  Action action;
  bool completes;
};

class CallToActionCases : public CallToAction, public ::testing::WithParamInterface<CtaCase> {};

TEST_P(CallToActionCases, CompletesOnlyByTheActionsItsTypeAllows) {
  const CtaCase& c = GetParam();
  CTASequence& step = MakeStep(c.type, c.listenFromStart);
  switch (c.action) {
    case Action::Click: button->Clicked(); break;
    case Action::Phrase: recogniser->PhraseCompletedEvent.Invoke("i'm ready"); break;
    case Action::PhraseInOtherCase: recogniser->PhraseCompletedEvent.Invoke("I'M READY"); break;
    case Action::PhraseWithExtraWord: recogniser->PhraseCompletedEvent.Invoke("i'm ready now"); break;
  }
  // Gives the step one frame to react, so the negative cases are not passed merely by checking too
  // early.
  engine.Step();
  EXPECT_EQ(step.IsCompleted(), c.completes);
}

// Click and phrase are tried against each type, so a step is tested for what it ignores as well as
// for what completes it. The None rows listen from the start, which shows that it is the type and
// not a silent recogniser that refuses the phrase.
INSTANTIATE_TEST_SUITE_P(
    Types, CallToActionCases,
    ::testing::Values(CtaCase{"VoiceNotListeningIgnoresClick", CTAType::Voice, false, Action::Click, false},
                      CtaCase{"VoiceNotListeningIgnoresPhrase", CTAType::Voice, false, Action::Phrase, false},
                      CtaCase{"VoiceHearsPhrase", CTAType::Voice, true, Action::Phrase, true},
                      CtaCase{"VoiceIgnoresClick", CTAType::Voice, true, Action::Click, false},
                      // The recogniser delivers lower case; only the authored phrase is lowered.
                      CtaCase{"VoiceComparesExactly", CTAType::Voice, true, Action::PhraseInOtherCase, false},
                      CtaCase{"VoiceRefusesExtraWord", CTAType::Voice, true, Action::PhraseWithExtraWord, false},
                      CtaCase{"ButtonTakesClick", CTAType::Button, true, Action::Click, true},
                      CtaCase{"ButtonIgnoresPhrase", CTAType::Button, true, Action::Phrase, false},
                      CtaCase{"BothTakesClick", CTAType::Both, true, Action::Click, true},
                      CtaCase{"BothHearsPhrase", CTAType::Both, true, Action::Phrase, true},
                      CtaCase{"BothNotListeningIgnoresPhrase", CTAType::Both, false, Action::Phrase, false},
                      CtaCase{"NoneIgnoresClick", CTAType::None, true, Action::Click, false},
                      CtaCase{"NoneIgnoresPhrase", CTAType::None, true, Action::Phrase, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CallToAction, SpokenCompletionSoundsTheDefaultInteractionAtTheOrigin) {
  MakeStep(CTAType::Voice, true);
  recogniser->PhraseCompletedEvent.Invoke("i'm ready");
  // Looked up without stepping the engine, so the sound has to be created within the phrase event
  // itself, as a child under the audio manager's node.
  platform::Node* sound = audio->GetNode().Find("sfx-click");
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->Position(), platform::Vec3(0.0f));
}

TEST_F(CallToAction, ListensWithItsPhraseAndLetsGoWhenDestroyed) {
  CTASequence& step = MakeStep(CTAType::Both, true);
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 1);
  // The authored phrase is handed over in lower case, the same form that spoken phrases are
  // compared in.
  EXPECT_EQ(recogniser->ExpectedPhrases(), std::vector<std::string>{"i'm ready"});
  // The step is gone only after the engine has run, hence the step before the counts are read.
  platform::Destroy(&step.GetNode());
  engine.Step();
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 0);
  EXPECT_TRUE(recogniser->ExpectedPhrases().empty());
  button->Clicked();  // the button outlives the step: nothing calls back into it
  EXPECT_EQ(button->onClick.Count(), 0u);
}

// Completing a step and ending its timeline are separate: the click marks completion, and the
// timeline notices it on a later frame.
TEST_F(CallToAction, TimelineEndsOnTheFrameAfterCompletion) {
  CTASequence& step = MakeStep(CTAType::Button, true);
  // Two seconds bring the step into its started state, so the later false means it has ended and
  // not that it never began.
  engine.RunFor(2.0);
  EXPECT_TRUE(step.IsStarted());
  button->Clicked();
  engine.RunFor(0.1);
  EXPECT_FALSE(step.IsStarted());  // in its outro
}

}  // namespace
