// The shipped recording step hands each stored take on once, as it goes: the scenario record
// with the take's figures and the frames of the answer (the microphone's level each frame and
// Marla's hums), so that the trainee's history can keep it; a skipped answer hands on nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "flow/Scenario.h"
#include "recording/AnswerTimeline.h"
#include "recording/RecordingFixture.h"

namespace recording_test {
namespace {

using quillfern::velmora::AnswerFrames;
using quillfern::velmora::AnswerTimeline;
using quillfern::velmora::Scenario;

struct HandedOn : RecordingFixture {
  struct Take {
    float responseTime;
    AnswerFrames frames;
  };
  std::vector<Take> takes;
  platform::ListenerId listener = AnswerTimeline::TakeFinished().Add(
      [this](const Scenario& scenario, const AnswerFrames& frames) { takes.push_back({scenario.responseTime, frames}); });
  ~HandedOn() override { AnswerTimeline::TakeFinished().Remove(listener); }

  bool StepGone() const { return !Manager()->currentSequence() || Manager()->currentSequence() != &Step(); }
};

TEST_F(HandedOn, AStoredTakeIsHandedOnOnceWhenItsStepGoesWithTheLevelOfEachFrameAndTheHum) {
  PlayRecordingStep();
  StartAnswer();
  RunFor(10.5);
  Sound(2.0, 0.5f);  // level 50: speech
  Sound(2.0, 0.0f);  // then true silence, for the hum
  RunFor(4.0);
  FinishAnswer();
  EXPECT_TRUE(takes.empty()) << "the listening words are not counted yet";
  Press("Swap Seats");
  RunUntil([this] { return StepGone(); });
  RunFor(0.1);
  ASSERT_EQ(takes.size(), 1u);
  const Take& take = takes[0];
  EXPECT_GT(take.responseTime, 14.5f) << "the record holds the take's figures";
  const auto& samples = take.frames.samples;
  ASSERT_FALSE(samples.empty());
  EXPECT_NEAR(samples.front().seconds, 0.0f, 0.05f) << "from the start of the answer";
  EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end(), [](const auto& a, const auto& b) { return a.seconds < b.seconds; }));
  EXPECT_LT(samples.back().seconds, take.responseTime) << "no frames after the answer is over";
  EXPECT_GT(samples.size(), size_t(14 * 72)) << "one sample a frame";
  const auto loud = std::count_if(samples.begin(), samples.end(), [](const auto& s) { return s.level > 10.0f; });
  EXPECT_NEAR(double(loud) / 72.0, 2.0, 0.6) << "the two seconds of speech";
  EXPECT_TRUE(std::none_of(samples.begin(), samples.begin() + 72 * 9, [](const auto& s) { return s.level != 0.0f; }))
      << "the silent start";
  ASSERT_EQ(take.frames.hums.size(), 1u);
  EXPECT_GT(take.frames.hums[0], 12.0f);
  EXPECT_LT(take.frames.hums[0], 15.5f);
  EXPECT_TRUE(std::none_of(samples.begin(), samples.end(), [](const auto& s) { return s.eyeContact; }))
      << "no avatar in this room looks at her";
}

TEST_F(HandedOn, ASkippedAnswerHandsOnNoTake) {
  PlayRecordingStep();
  StartAnswer();
  RunFor(2.0);
  engine->GetInput().QueueKeyDown(platform::Key::Space);
  RunUntil([this] { return StepGone(); });
  RunFor(0.1);
  EXPECT_TRUE(takes.empty());
}

}  // namespace
}  // namespace recording_test
