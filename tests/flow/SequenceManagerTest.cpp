// The sequence manager and scenario manager: start-up, moving on one second after each end,
// the brief index, the retry jump, replaying a scenario, and the gaze pointer's on/off.
#include "flow/FlowFixture.h"

#include "platform/xr/GazePointer.h"

namespace flow_test {
namespace {

using Lines = std::vector<std::string>;

// Runs whole scenarios on an engine and checks which step is current, what the index and brief
// index hold, and when the gaze pointer is on. The tests write the step files and the scenario
// first, because Start() begins from what is on disk. A step then ends by itself after its
// "timelineSeconds", or holds with "holdForever" until Space or a direct call to the manager moves
// it on. Times are checked with Now() and short runs around the expected moment.
struct ManagerFlow : FlowFixture {
  // Ends the running step with Space and returns once another step, or none, is current. The name
  // is copied first because the wait compares against it, so two neighbouring steps need different
  // names here. The key goes up again after the frame, which makes the next call a new press.
  void EndCurrent() {
    std::string name = CurrentName();
    ASSERT_FALSE(name.empty());
    ProbeSequence* probe = CurrentProbe();
    ASSERT_TRUE(probe);
    engine->GetInput().QueueKeyDown(platform::Key::Space);
    engine->Step();
    engine->GetInput().QueueKeyUp(platform::Key::Space);
    RunUntil([&] { return CurrentName() != name; });
  }
};

TEST_F(ManagerFlow, StartMakesTheManagerAndInstantiatesTheFirstStepAfterOneSecond) {
  WriteStep("a", "A", R"("holdForever": true)");
  WriteScenario({"a"});
  platform::LogCapture log;
  Start();
  engine->Step();
  EXPECT_TRUE(log.Contains("Instantiating SequenceManager..."));
  auto* manager = Manager();
  ASSERT_TRUE(manager);
  EXPECT_EQ(manager->GetNode().Name(), "Sequence Manager");
  // -1 stands for "before the first step", so that moving on by one lands on index 0.
  EXPECT_EQ(manager->index, -1);
  // The two runs bracket the one-second wait: nothing is there after 0.95 s, and the step is there
  // 0.1 s later.
  engine->RunFor(0.95);
  EXPECT_EQ(CurrentName(), "");
  engine->RunFor(0.1);
  EXPECT_EQ(manager->index, 0);
  ASSERT_EQ(CurrentName(), "A");
  EXPECT_EQ(manager->currentSequence()->Parent(), manager->GetNode().Find("Holder"));
}

TEST_F(ManagerFlow, NextStepComesOneSecondAfterTheEndAndTheLastLeavesNothing) {
  WriteStep("a", "A", R"("timelineSeconds": 0.2)");
  WriteStep("b", "B", R"("timelineSeconds": 0.2)");
  WriteScenario({"a", "b"});
  Start();
  RunUntil([&] { return CurrentProbe() && CurrentProbe()->IsEnded(); });
  const double ended = Now();
  RunUntil([&] { return CurrentName() == "B"; });
  // The tolerance leaves room for the wait ending on a frame boundary rather than at exactly one
  // second.
  EXPECT_NEAR(Now() - ended, 1.0, 0.03);
  RunUntil([&] { return CurrentProbe() && CurrentProbe()->IsEnded(); });
  RunUntil([&] { return CurrentName().empty(); });
  // One past the last step: "A" was 0 and "B" was 1.
  EXPECT_EQ(Manager()->index, 2);
  engine->RunFor(2.0);
  EXPECT_EQ(Manager()->currentSequence(), nullptr);
  // With no routine left, nothing is waiting that could still instantiate a step.
  EXPECT_EQ(Manager()->RoutineCount(), 0u);
}

TEST_F(ManagerFlow, BriefIndexAdvancesForBriefNamedStepsOnly) {
  WriteStep("a", "Intro Brief", R"("timelineSeconds": 0.1)");
  WriteStep("b", "Plain", R"("timelineSeconds": 0.1)");
  WriteStep("c", "Last", R"("holdForever": true)");
  WriteScenario({"a", "b", "c"});
  Start();
  RunUntil([&] { return CurrentName() == "Last"; });
  // Two steps have ended by now: "Intro Brief" raised the index to 1 and "Plain" left it there.
  EXPECT_EQ(ActiveScenario()->BriefIndex, 1);
}

TEST_F(ManagerFlow, RetryJumpsToTheTryAgainStepWithTheSecondBrief) {
  // TryAgainSequenceIndex is 2 in the fixture's manager template.
  WriteStep("s0", "S0", R"("timelineSeconds": 0.1)");
  WriteStep("s1", "S1", R"("timelineSeconds": 0.1)");
  WriteStep("s2", "S2", R"("holdForever": true)");
  WriteStep("feedback", "Feedback Brief", R"("holdForever": true)");
  WriteScenario({"s0", "s1", "s2", "feedback"});
  Start();
  RunUntil([&] { return CurrentName() == "S2"; });
  // S2 has to end first, so that the retry jumps back from index 3 to 2 instead of moving forward.
  EndCurrent();
  ASSERT_EQ(CurrentName(), "Feedback Brief");
  // A value that counting on from would give 4, so the 2 expected below shows that the retry set
  // the index anew.
  ActiveScenario()->BriefIndex = 3;
  // The retry only prepares the jump; it takes effect when the current step ends.
  Manager()->GoToRecordingSequence();
  EXPECT_EQ(CurrentName(), "Feedback Brief");  // the current step still runs
  EndCurrent();
  EXPECT_EQ(CurrentName(), "S2");
  EXPECT_EQ(Manager()->index, 2);
  // 1 from the retry, plus 1 because the step that ended was a brief step.
  EXPECT_EQ(ActiveScenario()->BriefIndex, 2);
}

TEST_F(ManagerFlow, ReloadResetsTheBriefIndexButKeepsTheResults) {
  WriteStep("a", "A Brief", R"("timelineSeconds": 0.1)");
  WriteStep("b", "B", R"("holdForever": true)");
  WriteScenario({"a", "b"});
  Start();
  RunUntil([&] { return CurrentName() == "B"; });
  auto* scenario = ActiveScenario();
  ASSERT_EQ(scenario->BriefIndex, 1);
  // These four results are set by hand, as neither step here produces them.
  scenario->recordingText = "i hear you";
  scenario->wrongAnswerWasSelected = true;
  scenario->numListeningWords = 4;
  scenario->responseTime = 31.5f;
  engine->FindFirst<quillfern::velmora::ScenarioManager>()->ReloadScenario();
  EXPECT_EQ(scenario->BriefIndex, 0);
  EXPECT_EQ(CurrentName(), "");  // the current step is discarded at once
  engine->Step();
  RunUntil([&] { return CurrentName() == "A Brief"; });
  EXPECT_EQ(scenario->recordingText, "i hear you");
  EXPECT_TRUE(scenario->wrongAnswerWasSelected);
  EXPECT_EQ(scenario->numListeningWords, 4);
  EXPECT_FLOAT_EQ(scenario->responseTime, 31.5f);
  EXPECT_EQ(Manager()->index, 0);
}

TEST_F(ManagerFlow, RestartWhileALoadWaitsStillBeginsAtTheFirstStep) {
  WriteStep("a", "A", R"("timelineSeconds": 0.1)");
  WriteStep("b", "B", R"("holdForever": true)");
  WriteScenario({"a", "b"});
  Start();
  RunUntil([&] { return CurrentProbe() && CurrentProbe()->IsEnded(); });
  // This falls in the second between A's end and B's arrival. If the waiting load survived the
  // restart, it would move the index on once more and B could come up.
  engine->FindFirst<quillfern::velmora::ScenarioManager>()->ReloadScenario();
  RunUntil([&] { return !CurrentName().empty(); });
  EXPECT_EQ(CurrentName(), "A");
}

TEST_F(ManagerFlow, TwoEndsWithinASecondAdvanceTwoSteps) {
  WriteStep("a", "A", R"("holdForever": true)");
  WriteStep("b", "B", R"("holdForever": true)");
  WriteStep("c", "C", R"("holdForever": true)");
  WriteScenario({"a", "b", "c"});
  Start();
  RunUntil([&] { return CurrentName() == "A"; });
  // The manager is told directly while A still holds, so two waits overlap. The first brings B
  // after about 1 s and the second brings C about 0.5 s later, although B itself never ended.
  Manager()->SequenceEnded();
  RunFor(0.5);
  Manager()->SequenceEnded();
  RunUntil([&] { return CurrentName() != "A"; });
  EXPECT_EQ(CurrentName(), "B");
  RunUntil([&] { return CurrentName() != "B"; });
  EXPECT_EQ(CurrentName(), "C");
  EXPECT_EQ(Manager()->index, 2);
}

TEST_F(ManagerFlow, EmptyScenarioInstantiatesNothing) {
  WriteScenario({});
  Start();
  engine->RunFor(2.0);
  EXPECT_EQ(CurrentName(), "");
  // The manager moved on once, from -1 to 0, and found no step there; 0 is again one past the
  // last.
  EXPECT_EQ(Manager()->index, 0);
}

TEST_F(ManagerFlow, NoScenarioLogsTheErrorAndStartsNothing) {
  // The scenario manager in this start scene has no scenario to run.
  folder.Write("scenes/start.json", R"({"roots": [{"name": "Scenario Manager", "components": [{"type": "ScenarioManager"}]}]})");
  WriteScenario({});
  platform::LogCapture log;
  Start();
  engine->RunFor(1.5);
  EXPECT_TRUE(log.Contains("No Scenario is active. Please select a scenario to start"));
  // Unlike with an empty scenario, not even the manager is made.
  EXPECT_EQ(engine->FindByName("Sequence Manager"), nullptr);
}

TEST_F(ManagerFlow, GazePointerIsOnWhileAStepRunsAndOffFromItsEnd) {
  WriteStep("a", "A", R"("timelineSeconds": 0.5)");
  WriteStep("b", "B", R"("holdForever": true)");
  WriteScenario({"a", "b"});
  Start();
  auto* pointer = engine->FindFirst<platform::GazePointer>();
  ASSERT_TRUE(pointer);
  RunUntil([&] { return CurrentProbe() && CurrentProbe()->Started(); });
  EXPECT_TRUE(pointer->Enabled());
  // The ended step stays current until the next one replaces it, so the probe can be read without
  // a null check.
  RunUntil([&] { return CurrentProbe()->IsEnded(); });
  EXPECT_FALSE(pointer->Enabled());
  RunUntil([&] { return CurrentName() == "B"; });
  EXPECT_FALSE(pointer->Enabled());  // still off during the next step's intro
  RunUntil([&] { return CurrentProbe()->Started(); });
  EXPECT_TRUE(pointer->Enabled());
}

}  // namespace
}  // namespace flow_test
