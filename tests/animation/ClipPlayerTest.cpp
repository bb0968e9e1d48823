// The legacy clip player on a small hierarchy: named clips, once and looping clips, the frame a
// once-clip stops in, events, and curves whose path names no node.
#include <gtest/gtest.h>

#include "platform/animation/ClipPlayer.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

using namespace platform;

namespace clip_player_test {
// Counts how often clip events reach it, which lets a test tell a missed event from one fired
// twice.
class Counter : public Component {
 public:
  int pings = 0;
  void Ping() { ++pings; }
};
// Events hold a method's name as text, so Ping must be registered under that name to be found.
VELMORA_REGISTER_ROOT(Counter) { type.Method("Ping", &Counter::Ping); }
}  // namespace clip_player_test

namespace {
using clip_player_test::Counter;

AnimationCurve Line(float t0, float v0, float t1, float v1) {
  AnimationCurve curve;
  // Both keys get the line's own slope as tangents, which turns the cubic between them into a
  // straight line. `t0` and `t1` must differ, since their distance is the divisor. For 0 to 2 over
  // one second the slope is 2, and the value at 0.25 is 0.5.
  const float slope = (v1 - v0) / (t1 - t0);
  curve.AddKey({t0, v0, slope, slope});
  curve.AddKey({t1, v1, slope, slope});
  return curve;
}

// A player on Root above the chain Arm, Hand. Curve paths start from the player's node: "Arm/Hand"
// reaches the hand and an empty path means Root itself. The members build on one another, so their
// order matters.
struct ClipPlayerTest : ::testing::Test {
  // Four frames a second: frame times are exact binary fractions.
  Engine engine{std::make_unique<SimulatedClock>(4.0)};
  Scene& scene = engine.CreateScene("Test");
  Node& root = scene.CreateRoot("Root");
  Node& arm = root.CreateChild("Arm");
  Node& hand = arm.CreateChild("Hand");
  ClipPlayer& player = root.AddComponent<ClipPlayer>();

  // Moves the hand from x=0 to x=2 over one second (a straight line: Hermite with matching slopes).
  std::shared_ptr<AnimationClip> Reach(ClipWrapMode wrap) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = "Reach";
    clip->wrapMode = wrap;
    clip->SetCurve("Arm/Hand", "localPosition.x", Line(0, 0, 1, 2));
    clip->SetCurve("", "localScale.y", Line(0, 1, 1, 3));
    return clip;
  }
};

TEST_F(ClipPlayerTest, OnceClipStopsInTheFrameItReachesItsEndHoldingTheLastPose) {
  player.AddClip(Reach(ClipWrapMode::Once), "Reach");
  ASSERT_TRUE(player.Play("Reach"));
  // Frame n shows time n/4, so x is n/2. Five frames are needed because the first shows time 0.
  const float expected[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f};
  for (int frame = 0; frame < 5; ++frame) {
    // Checked before each step: the clip still plays ahead of the fifth frame and has stopped
    // after it.
    EXPECT_TRUE(player.IsPlaying()) << "before frame " << frame;
    engine.Step();
    EXPECT_FLOAT_EQ(hand.LocalPosition().x, expected[frame]) << "frame " << frame << ": the first frame shows time 0";
  }
  EXPECT_FALSE(player.IsPlaying()) << "the frame at time 1.0 is the clip's last";
  EXPECT_FALSE(player.IsPlaying("Reach"));
  EXPECT_FLOAT_EQ(root.LocalScale().y, 3.0f);
  // Moved by hand to a value the clip never gives, so any further posing would show.
  hand.SetLocalPosition({7, 0, 0});
  engine.RunFrames(3);
  EXPECT_FLOAT_EQ(hand.LocalPosition().x, 7.0f) << "a stopped clip no longer poses";
  ASSERT_TRUE(player.Play("Reach"));
  engine.Step();
  EXPECT_FLOAT_EQ(hand.LocalPosition().x, 0.0f) << "played again from its start";
}

TEST_F(ClipPlayerTest, PlayerWrapModeOverridesTheClipsAndLoopingWraps) {
  player.wrapMode = ClipPlayer::WrapMode::Loop;
  player.AddClip(Reach(ClipWrapMode::Once), "Reach");
  player.Play("Reach");
  engine.RunFrames(6);  // times 0, .25, .5, .75, 1.0 (end of the lap), 1.25 -> 0.25
  EXPECT_TRUE(player.IsPlaying());
  // The player loops although the clip says Once. Time 1.0 is shown as the end of the lap, and the
  // sixth frame at 1.25 wraps to 0.25, where x is 0.5.
  EXPECT_FLOAT_EQ(hand.LocalPosition().x, 0.5f);
  EXPECT_FLOAT_EQ(player.Time("Reach"), 0.25f);
}

TEST_F(ClipPlayerTest, NamedClipsPlayOneAtATimeAndCanBeStoppedRemovedSampledAndMoved) {
  player.AddClip(Reach(ClipWrapMode::Once), "Reach");
  auto lift = std::make_shared<AnimationClip>();
  // This clip has no name of its own; the player finds it by the name passed to AddClip.
  lift->SetCurve("Arm", "localPosition.y", Line(0, 5, 1, 9));
  player.AddClip(lift, "Lift");
  EXPECT_EQ(player.ClipCount(), 2);
  player.Play("Reach");
  player.Play("Lift");
  EXPECT_FALSE(player.IsPlaying("Reach")) << "playing one clip stops the other";
  player.SetTime("Lift", 0.5f);
  // No frame is stepped: Sample alone applies the time just set, and halfway from 5 to 9 gives 7.
  player.Sample();
  EXPECT_FLOAT_EQ(arm.LocalPosition().y, 7.0f) << "Sample poses at once";
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());
  player.RemoveClip("Lift");
  EXPECT_FALSE(player.HasClip("Lift"));
  LogCapture log;
  EXPECT_FALSE(player.Play("Lift"));
  EXPECT_TRUE(log.Contains("ClipPlayer on 'Root' has no clip 'Lift'"));
}

TEST_F(ClipPlayerTest, CurvesWhosePathNamesNoNodeAreSkippedWithOneWarningEach) {
  auto clip = Reach(ClipWrapMode::Loop);
  clip->SetCurve("Arm/Foot", "localPosition.z", Line(0, 0, 1, 1));
  clip->SetCurve("Arm", "Counter.pings", Line(0, 0, 1, 1));  // an int field: not animatable
  // In place before AddClip, because the curves are bound and the warnings given there, not when
  // the clip plays.
  LogCapture log;
  player.AddClip(clip, "Reach");
  EXPECT_TRUE(log.Contains("Animation clip 'Reach': 'Arm/Foot' names no node below 'Root'; its localPosition.z curve is skipped"));
  EXPECT_TRUE(log.Contains("Animation clip 'Reach': unknown property 'Counter.pings'; that curve is skipped"));
  EXPECT_EQ(log.Lines().size(), 2u);
  player.Play("Reach");
  // Three frames reach time 0.5, where x is 1.
  engine.RunFrames(3);
  EXPECT_FLOAT_EQ(hand.LocalPosition().x, 1.0f) << "the curves that bound still play";
  EXPECT_EQ(log.Lines().size(), 2u) << "no warning per frame";
}

TEST_F(ClipPlayerTest, EventsCallTheRootsMethodsOncePerCrossingOfTheirTime) {
  Counter& counter = root.AddComponent<Counter>();
  auto clip = Reach(ClipWrapMode::Loop);
  clip->events = {{0.0f, "Ping"}, {0.6f, "Ping"}};
  player.AddClip(clip, "Reach");
  player.Play("Reach");
  engine.Step();
  EXPECT_EQ(counter.pings, 1) << "the event at 0 fires as the clip starts";
  // The event at 0.6 fires in the frame that moves from 0.5 to 0.75; no frame has to land on its
  // exact time.
  engine.RunFrames(3);  // .25 .5 .75
  EXPECT_EQ(counter.pings, 2);
  // The wrap to 0.25 passes the event at 0 once more but not yet the one at 0.6, so the count
  // rises by one.
  engine.RunFrames(2);  // 1.0, then 1.25 wraps past 0 again
  EXPECT_EQ(counter.pings, 3);
}

TEST_F(ClipPlayerTest, CurvesOfOneNodeWithDifferentKeyTimesEachFollowTheirOwnKeys) {
  auto clip = std::make_shared<AnimationClip>();
  clip->SetCurve("Arm", "localPosition.x", Line(0, 0, 1, 4));
  AnimationCurve steps;  // flat keys at 0, 0.5 and 1: 0 -> 2 -> 2
  steps.AddKey(0.0f, 0.0f);
  steps.AddKey(0.5f, 2.0f);
  steps.AddKey(1.0f, 2.0f);
  // Its middle key at 0.5 has no match in the x and z curves, so reusing their key positions for y
  // would give wrong values.
  clip->SetCurve("Arm", "localPosition.y", steps);
  clip->SetCurve("Arm", "localPosition.z", Line(0, 0, 1, 1));  // same times as x, not as y
  player.AddClip(clip, "Mixed");
  player.Play("Mixed");
  engine.RunFrames(3);  // time 0.5
  EXPECT_FLOAT_EQ(arm.LocalPosition().x, 2.0f);
  EXPECT_FLOAT_EQ(arm.LocalPosition().y, 2.0f);
  EXPECT_FLOAT_EQ(arm.LocalPosition().z, 0.5f);
  engine.Step();  // 0.75
  // At 0.75 x is three quarters of 4, while y lies between two flat keys of 2 and stays there.
  EXPECT_FLOAT_EQ(arm.LocalPosition().x, 3.0f);
  EXPECT_FLOAT_EQ(arm.LocalPosition().y, 2.0f);
}

TEST(AnimationSystem, BelongsToTheEngineAndLeavesWithIt) {
  LogCapture log;
  {
    // The inner scope destroys the engine while the capture is still running, so anything logged
    // during its teardown is seen.
    Engine engine;
    Node& node = engine.CreateScene("S").CreateRoot("N");
    node.AddComponent<ClipPlayer>();
    engine.Step();
  }
  // The message after `<<` is evaluated only when the check fails, so `front()` is not called on
  // an empty list.
  EXPECT_TRUE(log.Lines().empty()) << log.Lines().front().text;
}

TEST_F(ClipPlayerTest, ComponentFloatFieldsAreAnimatedThroughTheirRegistration) {
  AudioSource& source = arm.AddComponent<AudioSource>();
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "Fade";
  clip->SetCurve("Arm", "AudioSource.volume", Line(0, 1, 1, 0));
  // Only Arm has an AudioSource. The same curve on Hand must be skipped with a warning while Arm's
  // still binds.
  clip->SetCurve("Arm/Hand", "AudioSource.volume", Line(0, 1, 1, 0));
  LogCapture log;
  player.AddClip(clip, "Fade");
  EXPECT_TRUE(log.Contains("Animation clip 'Fade': the node 'Hand' has no AudioSource; its AudioSource.volume curve is skipped"));
  player.Play("Fade");
  engine.RunFrames(2);
  // The second frame shows time 0.25, so a fade from 1 to 0 over one second stands at 0.75.
  EXPECT_FLOAT_EQ(source.volume, 0.75f);
}

}  // namespace
