// The two conversation steps in the shipped flow: the characters' step ends on its timeline's
// last signal or its skip control, which shows after its delay (during the outro too, when the
// step was skipped early); the interactive step without a controller waits for a skip.
#include <gtest/gtest.h>

#include "dialog/CharactersDialogSequence.h"
#include "dialog/InteractiveDialogSequence.h"
#include "flow/SequenceManager.h"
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

}  // namespace
