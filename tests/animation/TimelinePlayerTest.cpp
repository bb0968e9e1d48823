// The timeline player: signals once per forward crossing and again after a rewind, audio tracks
// on the audio clock and in manual time, a muted source kept in step, clip and state tracks on
// an animator, the end of the timeline, and tracks bound to nothing.
#include <gtest/gtest.h>

#include <memory>

#include "platform/animation/Animator.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "ContentProblems.h"

using namespace platform;

namespace timeline_test {
class Receiver : public Component {
 public:
  std::vector<std::string> calls;
  void PartStarted() { calls.push_back("started"); }
  void PartEnded() { calls.push_back("ended"); }
  // Exists to be refused: a signal passes no arguments, so a timeline item naming this method must
  // be reported.
  void Take(Node*) {}
};
// Timeline items name their method by the strings registered here, and the scene text in the
// TimelineFile test names the component type "Receiver".
VELMORA_REGISTER_ROOT(Receiver) {
  type.Method("PartStarted", &Receiver::PartStarted).Method("PartEnded", &Receiver::PartEnded).Method("Take", &Receiver::Take);
}
}  // namespace timeline_test

namespace {
using timeline_test::Receiver;
using Mode = TimelinePlayer::TimeUpdateMode;

// The order of the members matters: the scene comes from the engine, the nodes from the scene and
// the components from the nodes, and each initializer uses members declared above it.
struct TimelineTest : ::testing::Test {
  Engine engine{std::make_unique<SimulatedClock>(4.0)};  // quarter-second frames
  AudioHeadlessOutput output;
  Scene& scene = engine.CreateScene("Test");
  Node& director = scene.CreateRoot("Director");
  Node& marla = scene.CreateRoot("Marla");
  Receiver& receiver = director.AddComponent<Receiver>();
  AudioSource& voice = marla.AddComponent<AudioSource>();
  // 32000 frames at 8000 Hz last 4 s. The audio item starts at 1.0, so it covers 1.0 to 5.0 on the
  // timeline.
  AudioClipPtr line = AudioClip::Create("line", 4 * 8000, 1, 8000);  // 4 s
  TimelineAssetPtr timeline = std::make_shared<TimelineAsset>();
  TimelinePlayer* player = nullptr;

  TimelineTest() {
    engine.AddSystem(&output);
    timeline->tracks = {{"Voice", TimelineTrackKind::Audio, {{1.0f, 0.0f, 0.0f, line}}},
                        {"Dialog", TimelineTrackKind::Signal, {}}};
    TimelineItem ended;
    // With quarter-second frames the second frame lands exactly on this time.
    ended.start = 0.5f;
    ended.method = "PartEnded";
    timeline->tracks[1].items = {ended};
    // Long enough that tests keeping this value do not reach the end; the longest of them plays to
    // 5.0.
    timeline->duration = 10.0f;
  }
  // The engine holds a pointer to the output, which is declared after it and so destroyed first;
  // it has to be taken out before that happens.
  ~TimelineTest() override { engine.RemoveSystem(&output); }

  // The director is inactive while the player is added and filled in, so the player already has
  // its timeline, mode and bindings when activation starts it. Except in manual mode it then
  // advances with the frames without a call to Play.
  TimelinePlayer& MakePlayer(Mode mode) {
    director.SetActive(false);
    player = &director.AddComponent<TimelinePlayer>();
    player->timeline = timeline;
    player->timeUpdateMode = mode;
    player->bindings = {{"Voice", &voice}, {"Dialog", &receiver}};
    director.SetActive(true);
    return *player;
  }
};

TEST_F(TimelineTest, SignalFiresOncePerForwardCrossingAndAgainAfterTheTimeIsSetBack) {
  MakePlayer(Mode::GameTime);
  engine.RunFrames(1);  // 0.25
  EXPECT_TRUE(receiver.calls.empty());
  engine.RunFrames(1);  // 0.5: the signal's time
  // Landing exactly on the signal's time counts as crossing it.
  EXPECT_EQ(receiver.calls.size(), 1u);
  engine.RunFrames(4);
  EXPECT_EQ(receiver.calls.size(), 1u) << "once per crossing";
  player->SetTime(0.25);
  EXPECT_EQ(receiver.calls.size(), 1u) << "setting the time fires nothing";
  engine.RunFrames(1);
  EXPECT_EQ(receiver.calls.size(), 2u) << "set back before it, it fires again";
  // Both jumps end after the signal at 0.5, and the two frames then run from 0.75 to 1.25, so
  // playback does not cross it again.
  player->SetTime(2.0);
  player->SetTime(0.75);  // after it
  engine.RunFrames(2);
  EXPECT_EQ(receiver.calls.size(), 2u);
}

TEST_F(TimelineTest, SignalsFollowTheAudioClockAndAManualTimelineFiresNothing) {
  MakePlayer(Mode::AudioClock);
  engine.RunFrames(2);
  EXPECT_EQ(receiver.calls.size(), 1u);
  EXPECT_DOUBLE_EQ(player->Time(), 0.5);
  player->SetTimeUpdateMode(Mode::Manual);
  player->SetTime(0.0);
  engine.RunFrames(4);
  EXPECT_DOUBLE_EQ(player->Time(), 0.0) << "manual time moves only when set";
  // Going from 0.0 to 1.0 passes the signal at 0.5, yet Evaluate in manual mode must not fire it;
  // the one call counted is from the audio clock.
  player->SetTime(1.0);
  player->Evaluate();
  EXPECT_EQ(receiver.calls.size(), 1u) << "only playback fires signals";
}

TEST_F(TimelineTest, AudioItemStartsAtItsTimeOnTheAudioClock) {
  MakePlayer(Mode::AudioClock);
  engine.RunFrames(3);  // 0.75
  EXPECT_FALSE(voice.IsPlaying());
  engine.RunFrames(1);  // 1.0: the item's start
  EXPECT_TRUE(voice.IsPlaying());
  // The fixture never gives the source a clip, so this one was set by the track.
  EXPECT_EQ(voice.clip, line);
  engine.RunFrames(4);  // 2.0
  EXPECT_NEAR(voice.Time(), player->Time() - 1.0, 1e-3);
  // Twenty frames in all reach 5.0, which is 1.0 plus the 4 s of the clip, and the source has
  // stopped by then.
  engine.RunFrames(12);  // 5.0: past the item's end
  EXPECT_FALSE(voice.IsPlaying());
}

TEST_F(TimelineTest, AudioItemIsPlacedAtTheManualTimeAndHeldThere) {
  MakePlayer(Mode::Manual);
  // No engine frame runs in this test: Evaluate alone has to apply the time. 2.5 on the timeline
  // is 1.5 into an item that starts at 1.0.
  player->SetTime(2.5);
  player->Evaluate();
  EXPECT_EQ(voice.clip, line);
  EXPECT_FALSE(voice.IsPlaying()) << "manual time holds the sound";
  EXPECT_NEAR(voice.Time(), 1.5f, 1e-3f);
  player->SetTime(0.5);
  player->Evaluate();
  EXPECT_FALSE(voice.IsPlaying());
}

TEST_F(TimelineTest, MutedSourceStaysInStepThroughARewindSweep) {
  MakePlayer(Mode::AudioClock);
  engine.RunFrames(12);  // 3.0
  voice.mute = true;
  player->SetTimeUpdateMode(Mode::Manual);
  // The sweep goes from 3.0 to 1.5 and so stays inside the audio item, with the voice going from
  // 2.0 back to 0.5. The engine step lets game time pass after each Evaluate, and the voice must
  // not drift from its place because of it.
  for (int frame = 0; frame < 6; ++frame) {  // sweep back 1.5 s, a frame at a time
    player->SetTime(player->Time() - 0.25);
    player->Evaluate();
    engine.Step();
    EXPECT_NEAR(voice.Time(), player->Time() - 1.0, 1e-3) << "frame " << frame;
  }
  voice.mute = false;
  player->SetTimeUpdateMode(Mode::AudioClock);
  // Playback goes on from where the sweep left it: 1.5 plus four quarter-second frames is 2.5,
  // which puts the voice at 1.5.
  player->Resume();
  engine.RunFrames(4);
  EXPECT_TRUE(voice.IsPlaying());
  EXPECT_NEAR(player->Time(), 2.5, 1e-9);
  EXPECT_NEAR(voice.Time(), player->Time() - 1.0, 1e-3);
}

TEST_F(TimelineTest, AnimationTrackPosesItsAnimatorAndStartsStates) {
  auto controller = std::make_shared<AnimatorController>();
  controller->layers = {{"Base", 1.0f, "", {{"Idle"}, {"Nod"}}, {}}};
  Animator& animator = marla.AddComponent<Animator>();
  animator.SetController(controller);
  auto wave = std::make_shared<AnimationClip>();
  AnimationCurve rise;
  // Slopes of 2 at both ends of a rise of 2 over 1 s make the curve a straight line, so half way
  // through it reads exactly 1.0.
  rise.AddKey({0.0f, 0.0f, 2.0f, 2.0f});
  rise.AddKey({1.0f, 2.0f, 2.0f, 2.0f});
  wave->SetCurve("", "localPosition.y", rise);
  TimelineItem pose;
  pose.start = 1.0f;
  pose.clip = wave;
  TimelineItem nod;
  nod.start = 3.0f;
  nod.state = "Nod";
  timeline->tracks.push_back({"Body", TimelineTrackKind::Animation, {pose, nod}});
  MakePlayer(Mode::GameTime);
  // MakePlayer binds just the two fixture tracks, so this one is bound after activation and before
  // the first frame.
  player->SetBinding("Body", &animator);
  engine.RunFrames(6);  // 1.5: half way through the clip
  EXPECT_FLOAT_EQ(marla.LocalPosition().y, 1.0f);
  EXPECT_EQ(animator.CurrentStateName(), "Idle");
  engine.RunFrames(6);  // 3.0
  // The twelfth frame lands on the item's start at 3.0, and the state is already current in that
  // frame. The clip item ended at 2.0, with y at 2.
  EXPECT_EQ(animator.CurrentStateName(), "Nod");
  EXPECT_FLOAT_EQ(marla.LocalPosition().y, 2.0f) << "after the clip its last pose stays";
}

TEST_F(TimelineTest, EndStopsLoopsOrHolds) {
  timeline->duration = 1.0f;
  MakePlayer(Mode::GameTime);
  int stops = 0;
  player->stopped.Add([&stops] { ++stops; });
  // The fourth frame reaches the end at 1.0. The fifth must neither move the time on nor report a
  // second stop.
  engine.RunFrames(5);
  EXPECT_FALSE(player->IsPlaying());
  EXPECT_DOUBLE_EQ(player->Time(), 1.0);
  EXPECT_EQ(stops, 1);
  player->wrapMode = TimelinePlayer::WrapMode::Loop;
  player->Play();
  EXPECT_DOUBLE_EQ(player->Time(), 0.0) << "played again from the start";
  // The laps cross the signal at 0.5, 1.5 and 2.5 s of playback, the last of these on the final
  // frame, where the time reads 0.5.
  engine.RunFrames(10);  // 2.5 s of playback: laps at 1 and 2
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_DOUBLE_EQ(player->Time(), 0.5);
  EXPECT_EQ(receiver.calls.size(), 4u) << "the signal at 0.5 fired in each of the three laps, plus the first run";
}

TEST_F(TimelineTest, TrackBoundToNothingIsSkippedWithOneWarning) {
  // The capture must exist before the director is activated, because the warnings are expected
  // right then, before a frame has run.
  LogCapture log;
  director.SetActive(false);
  // Set up by hand because MakePlayer would bind both tracks properly.
  player = &director.AddComponent<TimelinePlayer>();
  player->timeline = timeline;
  player->bindings = {{"Dialog", &voice}};  // a source is no receiver of signals... it is a component
  director.SetActive(true);
  EXPECT_TRUE(log.Contains("TimelinePlayer on 'Director': track 'Voice' is bound to nothing (it needs an AudioSource); it is skipped"));
  EXPECT_TRUE(log.Contains("TimelinePlayer on 'Director': track 'Dialog' signals 'PartEnded', which AudioSource does not have; that signal is skipped"));
  // Eight frames reach 2.0, past both the signal and the start of the audio item. The count of two
  // shows that skipping them in playback logs nothing more.
  engine.RunFrames(8);
  EXPECT_EQ(log.Lines().size(), 2u);
  EXPECT_FALSE(voice.IsPlaying());
}

const char* kProject = R"({"scenes": [{"name": "Main", "file": "scenes/main.json"}]})";

// Most cases pair one broken file with a good one. A signal's method can be checked only against
// the component that a scene binds to its track, yet the problem is reported in the timeline file,
// where the method is named. The last case needs no scene nodes, as its item is wrong in itself:
// it has neither a clip nor a state.
TEST(TimelineFile, EachProblemIsReportedWithFileAndJsonPath) {
  const char* goodTimeline = R"({"type": "TimelineAsset", "fields": {"tracks": [
    {"name": "Dialog", "kind": "Signal", "items": [{"start": 1, "method": "PartEnded"}]}]}})";
  const char* goodScene = R"({"roots": [{"name": "Director", "components": [{"type": "Receiver"},
    {"type": "TimelinePlayer", "fields": {"timeline": "timelines/t.json", "bindings": [{"track": "Dialog", "target": "#Director:Receiver"}]}}]}]})";
  struct Case {
    const char* timeline;
    const char* scene;
    const char* file;
    const char* pointer;
    const char* fragment;
  } cases[] = {
      {goodTimeline, R"({"roots": [{"name": "Director", "components": [{"type": "TimelinePlayer", "fields": {"timeline": "timelines/t.json"}}]}]})",
       "scenes/main.json", "/roots/0/components/0/fields/bindings", "the track \"Dialog\" of timelines/t.json is bound to nothing"},
      {R"({"type": "TimelineAsset", "fields": {"tracks": [{"name": "Dialog", "kind": "Signal", "items": [{"start": 1, "method": "Vanish"}]}]}})",
       goodScene, "timelines/t.json", "/fields/tracks/0/items/0/method", "Receiver has no method 'Vanish'"},
      {R"({"type": "TimelineAsset", "fields": {"tracks": [{"name": "Dialog", "kind": "Signal", "items": [{"start": 1, "method": "Take"}]}]}})",
       goodScene, "timelines/t.json", "/fields/tracks/0/items/0/method", "without arguments"},
      {goodTimeline, R"({"roots": [{"name": "Director", "components": [{"type": "Receiver"}, {"type": "TimelinePlayer", "fields": {"timeline": "timelines/t.json",
         "bindings": [{"track": "Dialog", "target": "#Director:Receiver"}, {"track": "Voice", "target": "#Director:Receiver"}]}}]}]})",
       "scenes/main.json", "/roots/0/components/1/fields/bindings/1/track", "has no track \"Voice\""},
      {R"({"type": "TimelineAsset", "fields": {"tracks": [{"name": "Dialog", "kind": "Signal", "items": [{"start": 2, "method": "PartEnded"}, {"start": 1, "method": "PartEnded"}]}]}})",
       goodScene, "timelines/t.json", "/fields/tracks/0/items/1/start", "items out of order"},
      {R"({"type": "TimelineAsset", "fields": {"tracks": [{"name": "Dialog", "kind": "Signal", "items": [{"start": 1e39, "method": "PartEnded"}]}]}})",
       goodScene, "timelines/t.json", "/fields/tracks/0/items/0/start", "expected a number within"},
      {R"({"type": "TimelineAsset", "fields": {"tracks": [{"name": "Body", "kind": "Animation", "items": [{"start": 1}]}]}})",
       R"({"roots": []})", "timelines/t.json", "/fields/tracks/0/items/0/clip", "either \"clip\" or \"state\""},
  };
  for (const Case& c : cases)
    EXPECT_TRUE(animation_test::ReportsProblem(
        {{"project.json", kProject}, {"timelines/t.json", c.timeline}, {"scenes/main.json", c.scene}}, c.file, c.pointer,
        c.fragment));
}

}  // namespace
