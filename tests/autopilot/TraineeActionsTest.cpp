// Each action of the trainee against a small scene, through the real input paths: the gaze
// pointer's dwell on a real button, a touch ray from the screen, a key, the head turned toward a
// node, a sentence played into the microphone; and steps that stall or end early.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/input/Input.h"
#include "platform/xr/StereoDevice.h"
#include "support/RecordingComponent.h"
#include "TraineeScene.h"

using namespace platform;
using autopilot_test::TraineeScene;

namespace {

// GoogleTest builds a new fixture for every test, so each starts with its own engine at its own
// time zero, no clicks and no trainee.
struct TraineeActions : ::testing::Test, TraineeScene {};

// Counts what the input shows the components each frame.
struct InputProbe {
  int spaceDownFrames = 0;
  int touchesBegun = 0;
  // Game time of each touch's beginning, so that a test can measure the gaps between taps.
  std::vector<double> tapTimes;
  // The callback keeps a pointer to this probe, so the probe must outlive the last frame the
  // engine runs. Attach it before running, or earlier frames go uncounted.
  void Attach(Node& node) {
    auto& probe = node.AddComponent<testing_support::RecordingComponent>();
    probe.onFrame = [this](testing_support::RecordingComponent&) {
      Input& input = Engine::Current().GetInput();
      // The bool adds 0 or 1, so a key reported as newly down in two frames would count 2.
      spaceDownFrames += input.GetKeyDown(Key::Space);
      for (const Touch& touch : input.Touches())
        if (touch.phase == TouchPhase::Began) {
          ++touchesBegun;
          tapTimes.push_back(Time::GameTimeExact());
        }
    };
  }
};

}  // namespace

// The button lies about 22 degrees off the camera's forward, so the pointer, which casts from the
// camera, cannot reach it unless the head turns. After the click near 3 s the two-second wait
// keeps the run going with the head still on the button, which would expose a second click from
// continued dwell.
TEST_F(TraineeActions, GazeTurnsTheHeadAndDwellClicksTheButtonOnce) {
  MakeButton("Go", {2.0f, 0.5f, 5.0f});
  AddGaze();
  Play(R"({"steps": [{"step": "s", "actions": [{"gaze": "Go"}, {"wait": 2}]}]})");
  engine.RunFor(6.0);
  EXPECT_EQ(clicks, 1);
  // The button ignores the gaze for its first second, then needs two seconds of dwell.
  EXPECT_GE(firstClickAt, 3.0);
  // One second ignored plus two of dwell gives 3.0 at the earliest; the remaining 0.3 s is
  // allowance.
  EXPECT_LE(firstClickAt, 3.3);
  EXPECT_LT(DegreesOffCamera({2.0f, 0.5f, 5.0f}), 1.0f);
  ASSERT_EQ(Report().done.size(), 2u);
  EXPECT_EQ(Report().done[0], "gazed at \"Go\"");
  EXPECT_TRUE(Report().problems.empty());
}

// AddGaze is not called, so nothing dwells on the button. The gaze gives up at 3 s and the
// one-second wait is over by about 4 s, inside the 5 s run. A failed action goes to the problems
// and not to the done list, which is why that list holds the wait alone.
TEST_F(TraineeActions, GazeWithoutAGazePointerFailsAfterItsSeconds) {
  MakeButton("Go", {0.0f, 0.0f, 5.0f});
  Play(R"({"steps": [{"step": "s", "actions": [{"gaze": "Go", "seconds": 3}, {"wait": 1}]}]})");
  engine.RunFor(5.0);
  EXPECT_EQ(clicks, 0);
  ASSERT_EQ(Report().problems.size(), 1u);
  EXPECT_EQ(Report().problems[0], "gazing at \"Go\" for 3 s did not click it");
  ASSERT_EQ(Report().done.size(), 1u);  // the trainee goes on with the next action
}

// The action's "seconds" also limit how long the trainee looks for the button, so a name that is
// never found fails after 1 s instead of holding up the script.
TEST_F(TraineeActions, PressOnAMissingButtonFailsNamingIt) {
  Play(R"({"steps": [{"step": "s", "actions": [{"tap": "Nowhere", "seconds": 1}]}]})");
  engine.RunFor(1.5);
  ASSERT_EQ(Report().problems.size(), 1u);
  EXPECT_EQ(Report().problems[0], "no active button \"Nowhere\" to tap within 1 s");
}

TEST_F(TraineeActions, TapOnAButtonInViewClicksItWithOneTouchAndNoTurn) {
  InputProbe probe;
  probe.Attach(scene.CreateRoot("Probe"));
  // About 17 degrees to the right and 6 down, near enough to be touched on the screen without
  // moving the head.
  MakeButton("Go", {1.5f, -0.5f, 5.0f});
  Play(R"({"steps": [{"step": "s", "actions": [{"tap": "Go"}]}]})");
  engine.RunFor(0.5);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(probe.touchesBegun, 1);
  // The camera sits at the origin facing +Z, so the angle to this point is whatever the head has
  // turned.
  EXPECT_LT(DegreesOffCamera({0.0f, 0.0f, 1.0f}), 0.01f);
  EXPECT_EQ(engine.GetInput().TouchCount(), 0);  // the finger came up again
  ASSERT_EQ(Report().done.size(), 1u);
  EXPECT_EQ(Report().done[0], "tapped \"Go\"");
}

// The button starts 180 degrees away. The 60-degree bound asks only that it came into view, not
// that the head centred on it as a gaze does.
TEST_F(TraineeActions, TapOnAButtonBehindTurnsTowardItFirst) {
  MakeButton("Back", {0.0f, 0.0f, -5.0f});
  Play(R"({"steps": [{"step": "s", "actions": [{"tap": "Back"}]}]})");
  engine.RunFor(2.0);
  EXPECT_EQ(clicks, 1);
  EXPECT_LT(DegreesOffCamera({0.0f, 0.0f, -5.0f}), 60.0f);
}

TEST_F(TraineeActions, TapInTheViewerHeadsetNeverClicksAndNeverBurstsIntoASkip) {
  StereoDevice stereo(engine);
  // Loaded before Play, so that even the first tap happens in the headset mode.
  stereo.LoadDeviceByName(StereoDevice::kCardboard);
  InputProbe probe;
  probe.Attach(scene.CreateRoot("Probe"));
  MakeButton("Go", {0.0f, 0.0f, 5.0f});
  Play(R"({"steps": [{"step": "s", "actions": [{"tap": "Go", "seconds": 3}]}]})");
  engine.RunFor(3.5);
  EXPECT_EQ(clicks, 0);
  ASSERT_EQ(Report().problems.size(), 1u);
  EXPECT_NE(Report().problems[0].find("did not click it"), std::string::npos) << Report().problems[0];
  // At least two taps are needed for a gap to exist; with fewer the loop below would pass without
  // checking anything.
  ASSERT_GE(probe.tapTimes.size(), 2u);
  for (size_t i = 1; i < probe.tapTimes.size(); ++i) EXPECT_GE(probe.tapTimes[i] - probe.tapTimes[i - 1], 0.49);
}

// A scroll button that shows "Next" after its third click.
struct ScrollCase {
  const char* verb;
  // How long the test runs the engine, not the action's own "seconds", which are fixed at 20 in
  // the script.
  double seconds;
};
// TraineeActions already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class PressUntil : public TraineeActions, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(PressUntil, PressesAgainUntilTheNodeShowsAndNoMore) {
  AddGaze();
  Node& next = scene.CreateRoot("Next");
  next.SetActive(false);
  // MakeButton has already added the handler that counts clicks. This one depends on running after
  // it: on the third click the count must already read 3, or the node would show one press too
  // late.
  MakeButton("Down", {0.5f, -0.5f, 4.0f}).onClick.Add([&] {
    if (clicks == 3) next.SetActive(true);
  });
  Play(std::string(R"({"steps": [{"step": "s", "actions": [{")") + GetParam().verb +
       R"(": "Down", "until": "Next", "seconds": 20}]}]})");
  engine.RunFor(GetParam().seconds);
  EXPECT_EQ(clicks, 3);
  ASSERT_EQ(Report().done.size(), 1u) << (Report().problems.empty() ? "" : Report().problems[0]);
  EXPECT_EQ(Report().done[0], std::string(GetParam().verb == std::string("tap") ? "tapped" : "gazed at") +
                                  " \"Down\" until \"Next\" showed");
  // Running on after the report shows that the presses really stopped and were not merely slower
  // than the first run.
  engine.RunFor(5.0);
  EXPECT_EQ(clicks, 3);
}
// Each gaze click costs two seconds of dwell, on top of the first second in which the button
// ignores the gaze. Three clicks therefore need at least 7 s, which is why the gaze case runs so
// much longer than the tap case.
INSTANTIATE_TEST_SUITE_P(Verbs, PressUntil, ::testing::Values(ScrollCase{"tap", 4.0}, ScrollCase{"gaze", 14.0}),
                         [](const auto& info) { return std::string(info.param.verb); });

// The awaited node is checked before the first press. The action still counts as done, since what
// it was meant to bring about is already there.
TEST_F(TraineeActions, PressUntilANodeAlreadyShowingPressesNothing) {
  scene.CreateRoot("Next");
  MakeButton("Down", {0.0f, 0.0f, 4.0f});
  Play(R"({"steps": [{"step": "s", "actions": [{"tap": "Down", "until": "Next"}]}]})");
  engine.RunFor(1.0);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(Report().done.size(), 1u);
}

TEST_F(TraineeActions, KeyGoesDownInExactlyOneFrameAndIsReleased) {
  InputProbe probe;
  probe.Attach(scene.CreateRoot("Probe"));
  // The wait after the key keeps frames coming, so a repeated press or a key left down would be
  // seen.
  Play(R"({"steps": [{"step": "s", "actions": [{"key": "space"}, {"wait": 0.5}]}]})");
  engine.RunFor(1.0);
  EXPECT_EQ(probe.spaceDownFrames, 1);
  EXPECT_FALSE(engine.GetInput().GetKey(Key::Space));
  ASSERT_EQ(Report().done.size(), 2u);
  EXPECT_EQ(Report().done[0], "pressed space");
}

// A wait with a node to watch ends in the frame the node shows (or goes), at most its seconds.
struct WaitCase {
  const char* name;
  // The action's JSON, pasted into the script as the first action of step "s".
  const char* action;
  bool startsShown;
  double changesAt;  // game seconds at which the node is shown or hidden (negative: never)
  // Game seconds at which the first entry, done or problem, should appear in the report.
  double endsAt;
  const char* done;     // the account, or "" when the wait failed
  const char* problem;  // "" when it ended as it should
};

class WaitFor : public ::testing::TestWithParam<WaitCase>, public TraineeScene {};

TEST_P(WaitFor, EndsWhenTheNodeChangesOrFailsAtItsSeconds) {
  const WaitCase& c = GetParam();
  Node& panel = scene.CreateRoot("Panel");
  panel.SetActive(c.startsShown);
  // The second wait of 20 s outlasts the 6 s loop, so the report can hold nothing but the result
  // of the action under test.
  Play(std::string(R"({"steps": [{"step": "s", "actions": [)") + c.action + R"(, {"wait": 20}]}]})");
  double ended = -1;
  while (engine.TimeState().gameTime < 6.0) {
    // The window is half of 1/72 s to either side. With frames 1/72 s apart and a change at 1.0,
    // frame 72 matches while frames 71 and 73 are a whole frame off, so the node changes once. It
    // changes before Step, so the trainee can see it in that same frame.
    if (c.changesAt >= 0 && std::abs(engine.TimeState().gameTime - c.changesAt) < 0.5 / 72) panel.SetActive(!c.startsShown);
    engine.Step();
    // Only the first frame with a result is kept; the negative start value means none has come
    // yet.
    if (ended < 0 && (!Report().done.empty() || !Report().problems.empty())) ended = engine.TimeState().gameTime;
  }
  EXPECT_NEAR(ended, c.endsAt, 2.0 / 72);
  // A non-empty account marks a case that should succeed; an empty one means that the problem text
  // is compared instead.
  if (*c.done) {
    ASSERT_EQ(Report().done.size(), 1u);
    EXPECT_EQ(Report().done[0], c.done);
    EXPECT_TRUE(Report().problems.empty());
  } else {
    ASSERT_EQ(Report().problems.size(), 1u);
    EXPECT_EQ(Report().problems[0], c.problem);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WaitFor,
    ::testing::Values(
        WaitCase{"UntilShown", R"({"wait": 4, "until": "Panel"})", false, 1.0, 1.0, "waited until \"Panel\" showed", ""},
        WaitCase{"UntilShownAlreadyShowing", R"({"wait": 4, "until": "Panel"})", true, -1, 0.0,
                 "waited until \"Panel\" showed", ""},
        WaitCase{"UntilGone", R"({"wait": 4, "gone": "Panel"})", true, 2.0, 2.0, "waited until \"Panel\" was gone", ""},
        WaitCase{"NeverShown", R"({"wait": 3, "until": "Panel"})", false, -1, 3.0, "",
                 "\"Panel\" did not show within 3 s"},
        WaitCase{"NeverGone", R"({"wait": 3, "gone": "Panel"})", true, -1, 3.0, "",
                 "\"Panel\" was still showing after 3 s"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TraineeActions, LookFollowsAMovingNodeForItsSeconds) {
  Node& marla = scene.CreateRoot("Marla");
  marla.SetPosition({-3.0f, 0.0f, 4.0f});
  auto& mover = marla.AddComponent<testing_support::RecordingComponent>();
  mover.onFrame = [](testing_support::RecordingComponent& c) {
    // Half a metre per second along x. In 1.5 s the node goes from x = -3 to -2.25 at a depth of
    // 4, from about 37 to 29 degrees off centre, so a head aimed once at the starting place would
    // miss the one-degree limit.
    c.GetNode().SetPosition(c.GetNode().Position() + Vec3(0.5f * Time::DeltaTime(), 0.0f, 0.0f));
  };
  Play(R"({"steps": [{"step": "s", "actions": [{"look": "Marla", "seconds": 2}, {"wait": 5}]}]})");
  engine.RunFor(1.5);
  EXPECT_LT(DegreesOffCamera(marla.Position()), 1.0f);
  EXPECT_TRUE(Report().done.empty());
  // This brings the total to 2.1 s, just past the two seconds of the look and well inside the wait
  // that follows.
  engine.RunFor(0.6);
  ASSERT_EQ(Report().done.size(), 1u);
  EXPECT_EQ(Report().done[0], "looked at \"Marla\" for 2 s");
}

TEST_F(TraineeActions, SayPlaysTheSentenceIntoTheMicrophoneFromTheCurrentGameTime) {
  // Recording starts before any frame runs, so a position in the clip equals game time: sample
  // 32000 is 2.0 s. The 8 s clip outlasts the 5.5 s that the test runs.
  AudioClipPtr capture = microphone.Start("", false, 8, 16000);
  ASSERT_TRUE(capture);
  // One second passes before the script starts, so speech placed relative to the script's start
  // instead of the game clock would land a second early and fail.
  engine.RunFor(1.0);
  Play(R"({"steps": [{"step": "s", "actions": [{"wait": 1}, {"say": "hello marla"}]}]})");
  // No frame has run since Play, so this is the script's start plus its one-second wait, about
  // 2.0.
  const double sayAt = Time::GameTimeExact() + 1.0;
  engine.RunFor(1.5);
  EXPECT_EQ(Report().done.size(), 1u);  // still speaking
  engine.RunFor(3.0);
  ASSERT_EQ(Report().done.size(), 2u);
  EXPECT_EQ(Report().done[1], "said \"hello marla\"");

  std::vector<float> samples(capture->LengthFrames());
  capture->GetData(samples, 0);
  size_t first = samples.size();
  // The loop ends at the first sample louder than 0.02; if there is none, the index stays at the
  // clip's length and the assertion below fails.
  for (size_t i = 0; i < samples.size() && first == samples.size(); ++i)
    if (std::abs(samples[i]) > 0.02f) first = i;
  ASSERT_LT(first, samples.size()) << "no speech reached the microphone";
  const double heardAt = double(first) / 16000.0;
  EXPECT_GE(heardAt, sayAt - 0.02);
  EXPECT_LE(heardAt, sayAt + 0.4);  // the voice's own short lead-in silence
}

TEST_F(TraineeActions, SayWithoutAMicrophoneFails) {
  quillfern::autopilot::ScriptErrors errors;
  auto script = quillfern::autopilot::ParseScript(R"({"steps": [{"step": "s", "actions": [{"say": "hi"}]}]})", "t.json", errors);
  ASSERT_TRUE(script);
  // Built by hand because Play hands over the scene's microphone, and this test needs a null one.
  trainee = std::make_unique<quillfern::autopilot::Autopilot>(engine, *script, nullptr);
  trainee->StepStarted("s", 0.0);
  engine.RunFor(0.2);
  ASSERT_EQ(Report().problems.size(), 1u);
  EXPECT_NE(Report().problems[0].find("no microphone"), std::string::npos);
}

TEST_F(TraineeActions, StepThatDoesNotEndAfterTheActionsIsReportedByName) {
  int reports = 0;
  Play(R"({"steps": [{"step": "quiz", "timeout": 2, "actions": [{"wait": 1}]}]})", "quiz");
  // The trainee exists only after Play, so this is the earliest the handler can be added. No frame
  // has run in between, so no report of a stall is missed.
  trainee->ReportReady.Add([&](const quillfern::autopilot::StepReport& r) {
    ++reports;
    EXPECT_EQ(r.step, "quiz");
  });
  // The two-second timeout counts from the end of the last action at 1 s, so the stall is due at
  // 3.0: not yet at 2.9, reported by 3.2.
  engine.RunFor(2.9);
  EXPECT_EQ(trainee->StalledStep(), "");
  engine.RunFor(0.3);
  EXPECT_EQ(trainee->StalledStep(), "quiz");
  EXPECT_TRUE(Report().stalled);
  ASSERT_EQ(Report().problems.size(), 1u);
  EXPECT_EQ(Report().problems[0], "did not end within 2 s after the trainee's last action");
  engine.RunFor(1.0);
  EXPECT_EQ(reports, 1);
}

// The script has no plan for "other", so there are no actions to wait for and the script's
// one-second timeout decides alone.
TEST_F(TraineeActions, UnscriptedStepGetsTheScriptsTimeout) {
  Play(R"({"stepTimeout": 1, "steps": []})", "other");
  engine.RunFor(1.2);
  EXPECT_EQ(trainee->StalledStep(), "other");
}

TEST_F(TraineeActions, StepThatEndsEarlyListsWhatTheTraineeDidNotGetTo) {
  Play(R"({"steps": [{"step": "s", "actions": [{"wait": 0.5}, {"wait": 5}, {"tap": "Go"}]}]})");
  engine.RunFor(1.0);
  // At 1.0 s the first wait is done, the second has run half a second of its five, and the tap has
  // not begun. The interrupted action and the untouched one are both listed, in script order.
  trainee->StepEnded("s", Time::GameTimeExact());
  ASSERT_EQ(Report().done.size(), 1u);
  ASSERT_EQ(Report().problems.size(), 2u);
  EXPECT_EQ(Report().problems[0], "the step ended before the trainee waited 5 s");
  EXPECT_EQ(Report().problems[1], "the step ended before the trainee tapped \"Go\"");
  EXPECT_TRUE(Report().Ended());
  engine.RunFor(40.0);
  EXPECT_EQ(trainee->StalledStep(), "");  // no step runs, so none can stall
}

TEST_F(TraineeActions, SecondVisitOfAStepPlaysItsSecondPlan) {
  Play(R"({"steps": [{"step": "s", "actions": [{"wait": 0.1}]}, {"step": "s", "actions": [{"key": "r"}]}]})");
  engine.RunFor(0.3);
  // Ending and starting the step again makes a second visit, which picks the second plan and opens
  // a report of its own; the first visit's report stays as it was.
  trainee->StepEnded("s", Time::GameTimeExact());
  trainee->StepStarted("s", Time::GameTimeExact());
  engine.RunFor(0.3);
  ASSERT_EQ(trainee->Reports().size(), 2u);
  EXPECT_EQ(trainee->Reports()[0].done, std::vector<std::string>{"waited 0.1 s"});
  EXPECT_EQ(trainee->Reports()[1].done, std::vector<std::string>{"pressed r"});
}
