// The shipped conversation on its own timeline: each question comes after Marla's line, whose
// last seconds the timeline sweeps back and forth with her voice muted until the trainee answers;
// the answer lets the timeline play on into her next line. Skipping stops the timeline, and
// skipAnimToFirstDialog starts it at 50 seconds. Her lines play through her own voice, so her
// mouth moves with them, and her gestures move her head and hands between her questions.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dialog/ConversationFixture.h"
#include "platform/animation/LipSync.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/math/Math.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "voice/VelVoiceButton.h"

namespace dialog_test {
namespace {

constexpr double kFirstPartEnd = 7.3;  // timelines/conversation.json

struct ConversationTimeline : ConversationFixture {
  platform::AudioSource& Voice() { return MarlasVoice(); }
  std::string PlayingLine() { return Voice().IsPlaying() && Voice().clip ? Voice().clip->Name() : ""; }
};

TEST_F(ConversationTimeline, TheQuestionComesAfterTheLineWhoseEndIsSweptWithTheVoiceMuted) {
  StartConversation("", Signals::ByTimeline);
  EXPECT_FALSE(OptionsUp());
  RunUntil([&] { return PlayingLine() != ""; });
  EXPECT_FALSE(Voice().mute);
  RunUntil([&] { return OptionsUp(); });
  EXPECT_NEAR(Director().Time(), kFirstPartEnd, 2 * kFrame);
  EXPECT_TRUE(Voice().mute);
  EXPECT_EQ(Director().GetTimeUpdateMode(), platform::TimelinePlayer::TimeUpdateMode::Manual);

  // Back by one frame's duration per frame, then forward again from a little over 3 s before the
  // line's end, and back once more from the end: for as long as nobody answers.
  std::vector<double> times;
  for (int frame = 0; frame < 72 * 10; ++frame) {
    RunFor(kFrame);
    times.push_back(Director().Time());
  }
  EXPECT_NEAR(times[0], times[1] + kFrame, 1e-4);
  double lowest = times[0];
  for (double t : times) lowest = std::min(lowest, t);
  EXPECT_GT(lowest, kFirstPartEnd - 3.0 - 3 * kFrame);
  EXPECT_LT(lowest, kFirstPartEnd - 3.0 + kFrame);
  for (double t : times) EXPECT_LE(t, kFirstPartEnd + 2 * kFrame);
  const auto forward = std::adjacent_find(times.begin(), times.end(), [](double a, double b) { return b > a; });
  ASSERT_NE(forward, times.end()) << "the sweep never played forward again";
  EXPECT_TRUE(OptionsUp());
  EXPECT_TRUE(Voice().mute);
  EXPECT_EQ(Controller().Index(), 0);

  // The right answer: the timeline plays on to her next line, heard again.
  Button(1).Clicked();
  RunUntil([&] { return !OptionsUp(); });
  EXPECT_EQ(Director().GetTimeUpdateMode(), platform::TimelinePlayer::TimeUpdateMode::AudioClock);
  EXPECT_TRUE(Director().IsPlaying());
  RunUntil([&] { return Controller().Index() == 1; });
  EXPECT_FALSE(Voice().mute);
  RunUntil([&] { return PlayingLine() == "conversation-2-meeting"; });
  EXPECT_EQ(Label(1).text, (*Controller().Dialog()->parts)[1].userOptions[0]);
  RunUntil([&] { return OptionsUp(); }, 15.0);
  EXPECT_NEAR(Director().Time(), 19.1, 2 * kFrame);
}

TEST_F(ConversationTimeline, HerMouthMovesWithHerLineAndStaysShutWhileTheSweepIsMuted) {
  StartConversation("", Signals::ByTimeline);
  auto* lips = engine->FindByName("Marla")->GetComponent<platform::LipSync>();
  ASSERT_NE(lips, nullptr);
  float beforeLine = 0.0f, duringLine = 0.0f;
  RunUntil([&] {
    beforeLine = std::max(beforeLine, lips->Opening());
    return PlayingLine() != "";
  });
  RunUntil([&] {
    duringLine = std::max(duringLine, lips->Opening());
    return OptionsUp();
  });
  EXPECT_EQ(beforeLine, 0.0f) << "her mouth moved before she spoke";
  EXPECT_GT(duringLine, 0.3f) << "her mouth did not follow her line";
  float duringSweep = 0.0f;
  RunFor(0.2);  // the last syllable closes
  for (int frame = 0; frame < 72 * 4; ++frame) {
    RunFor(kFrame);
    duringSweep = std::max(duringSweep, lips->Opening());
  }
  EXPECT_TRUE(Controller().IsRewinding() || Director().Time() < kFirstPartEnd);
  EXPECT_EQ(duringSweep, 0.0f) << "her mouth moved to the muted sweep";
}

TEST_F(ConversationTimeline, HerHeadAndHandsMoveWithHerLinesAndAreAtRestWhenEachQuestionComes) {
  StartConversation("", Signals::ByTimeline);
  platform::Node* targets = engine->FindByName("Marla Chair")->Find("Seat Targets");
  ASSERT_NE(targets, nullptr);
  platform::Node& head = *targets->Find("Head");
  platform::Node& hand = *targets->Find("Right Hand");
  const platform::Quat headRest = head.LocalRotation();
  const platform::Vec3 handRest = hand.LocalPosition();
  float headTurn = 0.0f, handMove = 0.0f;
  auto watch = [&] {
    headTurn = std::max(headTurn, platform::math::Angle(head.LocalRotation(), headRest));
    handMove = std::max(handMove, glm::length(hand.LocalPosition() - handRest));
    return OptionsUp();
  };
  RunUntil(watch);
  EXPECT_GT(headTurn, 8.0f) << "her head kept still through her opening line";
  EXPECT_LT(platform::math::Angle(head.LocalRotation(), headRest), 0.5f) << "the first question caught her mid-gesture";

  Button(1).Clicked();
  RunUntil([&] { return Controller().Index() == 1; });
  handMove = 0.0f;
  RunUntil(watch, 15.0);
  EXPECT_GT(handMove, 0.05f) << "her hand stayed on the table while she told what happened";
  EXPECT_LT(glm::length(hand.LocalPosition() - handRest), 0.002f) << "the second question caught her hand in the air";
  EXPECT_LT(platform::math::Angle(head.LocalRotation(), headRest), 0.5f);
}

TEST_F(ConversationTimeline, SkippingStopsTheTimelineAndTheConversationDoesNotEnd) {
  StartConversation("", Signals::ByTimeline);
  RunUntil([&] { return OptionsUp(); });
  Press(platform::Key::Space);
  EXPECT_FALSE(Director().IsPlaying());
  EXPECT_FALSE(Voice().IsPlaying());
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence()->Name() == "Disclaimer"; });
  EXPECT_EQ(ended, 0);
}

TEST_F(ConversationTimeline, SkipAnimToFirstDialogStartsTheTimelineAtFiftySeconds) {
  // A timeline with a question after 50 s; the ones before it are jumped over without firing.
  nlohmann::json timeline = ReadJson("timelines/conversation.json");
  timeline["fields"]["duration"] = 60;
  for (auto& track : timeline["fields"]["tracks"])
    if (track["name"] == "Dialog") track["items"].push_back({{"start", 55.0}, {"method", "TimelinePartEnded"}});
  WriteJson("timelines/conversation.json", timeline);
  EditController([](nlohmann::json& fields) { fields["skipAnimToFirstDialog"] = true; });

  StartConversation("", Signals::ByTimeline);
  EXPECT_GE(Director().Time(), quillfern::velmora::DialogController::FIRST_DIALOG_TIME);
  EXPECT_FALSE(Voice().IsPlaying()) << "Marla's lines lie before 50 s";
  RunUntil([&] { return OptionsUp(); });
  EXPECT_NEAR(Director().Time(), 55.0, 2 * kFrame);
  EXPECT_EQ(Controller().Index(), 0);
}

}  // namespace
}  // namespace dialog_test
