// The two conversation steps in the shipped flow: the characters' step ends on its timeline's
// last signal or its skip control, which shows after its delay (during the outro too, when the
// step was skipped early); the interactive step without a controller waits for a skip. In the
// shipped overheard exchange each person's lines play through their own voice, so only the
// speaker's mouth moves, and their gestures move them and leave them at rest.
#include <gtest/gtest.h>

#include "dialog/CharactersDialogSequence.h"
#include "dialog/InteractiveDialogSequence.h"
#include "flow/SequenceManager.h"
#include "platform/animation/LipSync.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/Math.h"
#include "platform/scene/Node.h"
#include "support/ShippedStepFixture.h"

using quillfern::velmora::CharactersDialogSequence;

namespace {

constexpr double kFrame = 1.0 / 72.0;
constexpr const char* kNext = "templates/steps/disclaimer.json";

struct DialogSteps : testing_support::ShippedStepFixture {
  double made = 0.0;

  // Plays a characters' step whose skip control shows after `delay` seconds.
  CharactersDialogSequence& PlayCharacters(double delay) {
    WriteJson("templates/steps/test-characters.json",
              {{"root", {{"name", "Characters"},
                         {"components", {{{"type", "CharactersDialogSequence"},
                                          {"fields", {{"analyticsName", "overheard"}, {"ShowSkipDelay", delay},
                                                      {"SkipText", "#Characters/Skip"}}}}}},
                         {"children", {{{"name", "Skip"}, {"active", false}}}}}}});
    Play({"templates/steps/test-characters.json", kNext});
    made = Now();
    RunFor(kFrame);
    return StepAs<CharactersDialogSequence>();
  }
  bool SkipShown() { return At("Skip").ActiveSelf(); }
  std::string Current() const { return Manager()->currentSequence() ? Manager()->currentSequence()->Name() : ""; }
  bool Started() const {
    auto* step = Manager()->currentSequence() ? Manager()->currentSequence()->GetComponent<quillfern::velmora::Sequence>() : nullptr;
    return step && step->IsStarted();
  }
};

TEST_F(DialogSteps, TheCharactersStepShowsItsSkipControlAfterItsDelayAndEndsOnTheLastSignal) {
  CharactersDialogSequence& step = PlayCharacters(4.0);
  RunUntil([&] { return Started(); });
  EXPECT_FALSE(SkipShown());
  RunUntil([&] { return SkipShown(); });
  EXPECT_NEAR(Now() - made, 4.0, 1.5 * kFrame);
  RunFor(5.0);
  EXPECT_EQ(Current(), "Characters");  // nothing but the signal or a skip ends it
  step.AnimationEnded();
  RunUntil([&] { return Current() == "Disclaimer"; });
  EXPECT_EQ(Events("sequence_end").size(), 1u);
}

TEST_F(DialogSteps, TheCharactersSkipBeforeTheDelayEndsTheStepAndTheControlStillShowsInTheOutro) {
  CharactersDialogSequence& step = PlayCharacters(1.8);
  RunUntil([&] { return Started(); });
  ASSERT_LT(Now() - made, 1.8);
  step.Skip();
  RunUntil([&] { return SkipShown(); });
  EXPECT_NEAR(Now() - made, 1.8, 1.5 * kFrame);
  EXPECT_FALSE(step.IsEnded());  // still fading out
  RunUntil([&] { return Current() == "Disclaimer"; });
  // The step's own end, not the base skip: its end was logged after its outro.
  EXPECT_EQ(Events("sequence_end").size(), 1u);
}

TEST_F(DialogSteps, TheCharactersStepEndsOnTheSkipKeyWithoutItsEndEvent) {
  PlayCharacters(10.0);
  RunUntil([&] { return Started(); });
  engine->GetInput().QueueKeyDown(platform::Key::Space);
  RunFor(kFrame);
  engine->GetInput().QueueKeyUp(platform::Key::Space);
  RunUntil([&] { return Current() == "Disclaimer"; });
  EXPECT_TRUE(Events("sequence_end").empty());
}

TEST_F(DialogSteps, TheInteractiveStepWithoutAControllerWaitsForASkip) {
  WriteJson("templates/steps/test-interactive.json",
            {{"root", {{"name", "Interactive"},
                       {"components", {{{"type", "InteractiveDialogSequence"}, {"fields", {{"analyticsName", "conversation"}}}}}}}}});
  Play({"templates/steps/test-interactive.json", kNext});
  RunFor(20.0);
  EXPECT_EQ(Current(), "Interactive");
  engine->GetInput().QueueKeyDown(platform::Key::Space);
  RunFor(kFrame);
  engine->GetInput().QueueKeyUp(platform::Key::Space);
  RunUntil([&] { return Current() == "Disclaimer"; });
}

// One person of the overheard exchange: their voice, their mouth and a target their gestures move.
struct Speaker {
  const char* name;
  const char* targets;  // the node whose animator the timeline binds
  const char* moved;    // a target below it
  platform::AudioSource* voice = nullptr;
  platform::LipSync* lips = nullptr;
  platform::Node* target = nullptr;
  platform::Vec3 restPosition{};
  platform::Quat restRotation{};
  float openWhileSpeaking = 0.0f, openWhileOtherSpeaks = 0.0f, moved_ = 0.0f;
};

TEST_F(DialogSteps, InTheOverheardExchangeOnlyTheSpeakersMouthMovesAndGesturesEndAtRest) {
  Play({"templates/steps/overheard.json", kNext});
  RunUntil([&] { return engine->FindByName("Theo") && engine->FindByName("Marla Chair"); });
  Speaker speakers[] = {{"Theo", "Theo/Stance", "Right Hand"}, {"Marla", "Marla Chair/Seat Targets", "Head"}};
  for (Speaker& s : speakers) {
    SCOPED_TRACE(s.name);
    platform::Node* person = engine->FindByName(s.name);
    ASSERT_NE(person, nullptr);
    s.voice = person->Find("Voice")->GetComponent<platform::AudioSource>();
    s.lips = person->GetComponent<platform::LipSync>();
    const std::string path = s.targets;
    platform::Node* root = engine->FindByName(path.substr(0, path.find('/')));
    s.target = root->Find(path.substr(path.find('/') + 1) + "/" + s.moved);
    ASSERT_TRUE(s.voice && s.lips && s.target);
    s.restPosition = s.target->LocalPosition();
    s.restRotation = s.target->LocalRotation();
  }
  // Watched until the last gesture is over, while the scene is still there.
  auto* director = engine->FindByName("Overheard Scene")->GetComponent<platform::TimelinePlayer>();
  ASSERT_NE(director, nullptr);
  constexpr double kLastGestureEnds = 21.7;  // timelines/overheard.json
  RunUntil([&] {
    for (int i = 0; i < 2; ++i) {
      Speaker& s = speakers[i];
      const bool speaking = s.voice->IsPlaying(), otherSpeaking = speakers[1 - i].voice->IsPlaying();
      if (speaking) s.openWhileSpeaking = std::max(s.openWhileSpeaking, s.lips->Opening());
      if (otherSpeaking && !speaking) s.openWhileOtherSpeaks = std::max(s.openWhileOtherSpeaks, s.lips->Opening());
      s.moved_ = std::max({s.moved_, glm::length(s.target->LocalPosition() - s.restPosition) * 100.0f,
                           platform::math::Angle(s.target->LocalRotation(), s.restRotation)});
    }
    return director->Time() >= kLastGestureEnds;
  }, 40.0);
  for (const Speaker& s : speakers) {
    SCOPED_TRACE(s.name);
    EXPECT_GT(s.openWhileSpeaking, 0.3f) << "the mouth did not follow the person's own lines";
    EXPECT_EQ(s.openWhileOtherSpeaks, 0.0f) << "the mouth moved to the other's lines";
    EXPECT_GT(s.moved_, 10.0f) << "no gesture moved " << s.moved << " (centimetres or degrees)";
    EXPECT_LT(glm::length(s.target->LocalPosition() - s.restPosition), 0.002f);
    EXPECT_LT(platform::math::Angle(s.target->LocalRotation(), s.restRotation), 0.5f);
  }
}

}  // namespace
