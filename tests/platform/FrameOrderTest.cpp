// The frame order: which hooks and routines run, in what order, for components created at
// different moments of the frame, with destruction, activation changes and nested routines.
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "support/RecordingComponent.h"

using namespace platform;
using testing_support::Journal;
using testing_support::RecordingComponent;

namespace {

struct Fixture : ::testing::Test {
  Journal journal;  // outlives the engine, whose teardown still journals
  Engine engine;
  Scene& scene = engine.CreateScene("Test");

  RecordingComponent& Make(Node& node, const std::string& label) {
    auto& c = node.AddComponent<RecordingComponent>();
    c.journal = &journal;
    c.label = label;
    return c;
  }
  RecordingComponent& MakeRoot(const std::string& label) { return Make(scene.CreateRoot(label), label); }
  std::vector<std::string> Take() {
    auto lines = journal.lines;
    journal.Clear();
    return lines;
  }
};

using Lines = std::vector<std::string>;

Routine Steps(Journal& j, std::string name) {
  j.Add(name + ".start");
  co_await NextFrame();
  j.Add(name + ".frame");
  co_await EndOfFrame();
  j.Add(name + ".end");
  co_await Wait(0.05);
  j.Add(name + ".waited");
}

}  // namespace

TEST_F(Fixture, ComponentCreatedBeforeTheLoopGetsItsHooksInFrameOrder) {
  // Created by code: the creation hooks run inside AddComponent (the component is not journaled
  // yet at that point), so attach the journal through the hook-capturing factory instead.
  Node& node = scene.CreateRoot("a");
  auto& c = node.AddComponent<RecordingComponent>();
  c.journal = &journal;
  c.label = "a";
  engine.Step();
  EXPECT_EQ(Take(), (Lines{"a.OnFirstFrame", "a.OnFrame", "a.OnLateFrame"}));
  // 72 frames per second and 50 fixed ticks per second: the second frame (t = 2/72 = 0.0278) holds one fixed tick.
  engine.Step();
  EXPECT_EQ(Take(), (Lines{"a.OnFixedTick", "a.OnFrame", "a.OnLateFrame"}));
}

TEST_F(Fixture, RoutinesResumeAfterFrameTicksAndAtTheEndOfTheFrame) {
  auto& c = MakeRoot("a");
  engine.Step();
  Take();
  c.StartRoutine(Steps(journal, "r"));
  EXPECT_EQ(Take(), (Lines{"r.start"}));
  engine.Step();  // frame 2 (holds a fixed tick)
  EXPECT_EQ(Take(), (Lines{"a.OnFixedTick", "a.OnFrame", "r.frame", "a.OnLateFrame", "r.end"}));
  engine.RunFor(0.06);
  auto lines = Take();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "r.waited"), lines.end());
  EXPECT_EQ(c.RoutineCount(), 0u);
}

TEST_F(Fixture, NodeCreatedDuringFrameTickGetsFirstFrameBeforeTheFrameEnds) {
  auto& spawner = MakeRoot("s");
  bool spawned = false;
  spawner.onFrame = [&](RecordingComponent&) {
    if (spawned) return;
    spawned = true;
    Node& n = scene.CreateRoot("n");
    auto& made = n.AddComponent<RecordingComponent>();
    made.journal = &journal;
    made.label = "n";
    made.Log("made");
  };
  engine.Step();
  EXPECT_EQ(Take(), (Lines{"s.OnFirstFrame", "s.OnFrame", "n.made", "n.OnFirstFrame", "s.OnLateFrame", "n.OnLateFrame"}));
  engine.Step();
  auto next = Take();
  EXPECT_EQ(next, (Lines{"s.OnFixedTick", "n.OnFixedTick", "s.OnFrame", "n.OnFrame", "s.OnLateFrame", "n.OnLateFrame"}));
}

TEST_F(Fixture, NodeCreatedDuringRoutineOrFixedTickWaitsForTheNextFrameTicks) {
  auto& a = MakeRoot("a");
  engine.Step();
  Take();
  a.StartRoutine([](Fixture& f) -> Routine {
    co_await NextFrame();
    f.Make(f.scene.CreateRoot("r"), "r").Log("made");
  }(*this));
  bool madeInFixed = false;
  a.onFixedTick = [&](RecordingComponent&) {
    if (madeInFixed) return;
    madeInFixed = true;
    Make(scene.CreateRoot("f"), "f").Log("made");
  };
  engine.Step();
  // The node made in the routine phase has no late tick before its first frame.
  EXPECT_EQ(Take(), (Lines{"a.OnFixedTick", "f.made", "f.OnFirstFrame", "a.OnFrame", "f.OnFrame", "r.made", "a.OnLateFrame",
                           "f.OnLateFrame"}));
  engine.Step();
  EXPECT_EQ(Take(), (Lines{"a.OnFixedTick", "f.OnFixedTick", "r.OnFirstFrame", "a.OnFrame", "f.OnFrame", "r.OnFrame",
                           "a.OnLateFrame", "f.OnLateFrame", "r.OnLateFrame"}));
}

TEST_F(Fixture, DestructionIsDeferredToTheEndOfThePhaseAndRunsDisableThenDestroy) {
  auto& a = MakeRoot("a");
  auto& b = MakeRoot("b");
  Ref<Node> bNode(&b.GetNode());
  engine.Step();
  Take();
  a.onFrame = [&](RecordingComponent&) {
    if (!bNode) return;
    Destroy(bNode.Get());
    EXPECT_TRUE(bNode);  // still there until the phase ends
    EXPECT_EQ(engine.FindByName("b"), nullptr);  // but gone from lookups
  };
  engine.Step();
  EXPECT_EQ(Take(), (Lines{"a.OnFixedTick", "b.OnFixedTick", "a.OnFrame", "b.OnDisable", "b.OnDestroy", "a.OnLateFrame"}));
  EXPECT_FALSE(bNode);
}

TEST_F(Fixture, DeactivationStopsRoutinesButDisablingDoesNot) {
  auto& a = MakeRoot("a");
  engine.Step();
  int resumed = 0;
  auto loop = [](int& count) -> Routine {
    while (true) {
      co_await NextFrame();
      ++count;
    }
  };
  a.StartRoutine(loop(resumed));
  a.SetEnabled(false);
  engine.Step();
  EXPECT_EQ(resumed, 1);
  a.SetEnabled(true);
  a.GetNode().SetActive(false);
  EXPECT_EQ(a.RoutineCount(), 0u);
  engine.Step();
  EXPECT_EQ(resumed, 1);
  Take();
  a.GetNode().SetActive(true);
  EXPECT_EQ(Take(), (Lines{"a.OnEnable"}));
}

TEST_F(Fixture, ActivatingANewSubtreeRunsCreateOnlyOnce) {
  Node& parent = scene.CreateRoot("p");
  parent.SetActive(false);
  Node& child = parent.CreateChild("c");
  auto& c = Make(child, "c");
  EXPECT_TRUE(Take().empty());
  parent.SetActive(true);
  EXPECT_EQ(Take(), (Lines{"c.OnCreate", "c.OnEnable"}));
  parent.SetActive(false);
  parent.SetActive(true);
  EXPECT_EQ(Take(), (Lines{"c.OnDisable", "c.OnEnable"}));
  (void)c;
}

TEST_F(Fixture, StopAllRoutinesStopsNestedRoutinesWithoutResumingThem) {
  auto& a = MakeRoot("a");
  engine.Step();
  Take();
  auto inner = [](Journal& j) -> Routine {
    j.Add("inner.start");
    co_await Wait(10);
    j.Add("inner.resumed");
  };
  auto outer = [&inner](Journal& j) -> Routine {
    j.Add("outer.start");
    co_await inner(j);
    j.Add("outer.after");
  };
  a.StartRoutine(outer(journal));
  EXPECT_EQ(Take(), (Lines{"outer.start", "inner.start"}));
  EXPECT_EQ(engine.Scheduler().WaitingCount(), 1u);
  a.StopAllRoutines();
  EXPECT_EQ(engine.Scheduler().WaitingCount(), 0u);
  engine.RunFor(11);
  for (auto& line : Take()) EXPECT_EQ(line.find("inner.resumed"), std::string::npos);
}

TEST_F(Fixture, NestedRoutineResumesItsCallerWhenItEnds) {
  auto& a = MakeRoot("a");
  engine.Step();
  Take();
  auto inner = [](Journal& j) -> Routine {
    co_await NextFrame();
    j.Add("inner.done");
  };
  auto outer = [&inner](Journal& j) -> Routine {
    co_await inner(j);
    j.Add("outer.after");
    co_await inner(j);
    j.Add("outer.done");
  };
  a.StartRoutine(outer(journal));
  engine.RunFrames(3);
  Lines routineLines;
  for (auto& l : Take())
    if (l.find("inner") == 0 || l.find("outer") == 0) routineLines.push_back(l);
  EXPECT_EQ(routineLines, (Lines{"inner.done", "outer.after", "inner.done", "outer.done"}));
}

TEST_F(Fixture, RoutineThatStopsItselfFinishesAtItsNextWait) {
  auto& a = MakeRoot("a");
  engine.Step();
  int after = 0;
  auto self = [](RecordingComponent& c, int& count) -> Routine {
    co_await NextFrame();
    c.StopAllRoutines();
    ++count;  // runs on to the next wait, as the routine cannot be destroyed while it executes
    co_await NextFrame();
    ++count;
  };
  a.StartRoutine(self(a, after));
  engine.RunFrames(3);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(a.RoutineCount(), 0u);
}

TEST_F(Fixture, DestroyingTheOwnerStopsRoutinesAndRefsReadEmpty) {
  auto& a = MakeRoot("a");
  Ref<Component> ref(&a);
  engine.Step();
  int resumed = 0;
  a.StartRoutine([](int& n) -> Routine {
    co_await Wait(0.1);
    ++n;
  }(resumed));
  Destroy(&a.GetNode());
  engine.RunFor(0.5);
  EXPECT_EQ(resumed, 0);
  EXPECT_FALSE(ref);
}

TEST_F(Fixture, WaitUsesScaledGameTimeAndUntilIsTestedFromTheNextFrame) {
  auto& a = MakeRoot("a");
  engine.Step();
  bool flag = true;
  int untilHits = 0;
  a.StartRoutine([](bool& f, int& hits) -> Routine {
    co_await Until([&] { return f; });
    ++hits;
  }(flag, untilHits));
  EXPECT_EQ(untilHits, 0);
  engine.Step();
  EXPECT_EQ(untilHits, 1);

  Time::SetTimeScale(0.5f);
  double start = Time::GameTimeExact();
  bool done = false;
  a.StartRoutine([](bool& d) -> Routine {
    co_await Wait(1.0);
    d = true;
  }(done));
  engine.RunUntil([&] { return done; }, 10);
  EXPECT_GE(Time::GameTimeExact() - start, 1.0);
  EXPECT_GE(Time::RealTimeSinceStart(), 2.0);
  Time::SetTimeScale(1.0f);
}

TEST_F(Fixture, FixedTickRoutinesResumeAfterTheFixedTickAndSeeFixedTime) {
  auto& a = MakeRoot("a");
  engine.Step();
  Take();
  float seen = -1;
  bool inFixed = false;
  a.StartRoutine([](Journal& j, float& t, bool& fixed) -> Routine {
    co_await FixedTick();
    j.Add("r.fixed");
    t = Time::GameTime();
    fixed = Time::InFixedTick();
  }(journal, seen, inFixed));
  engine.Step();
  EXPECT_EQ(Take(), (Lines{"a.OnFixedTick", "r.fixed", "a.OnFrame", "a.OnLateFrame"}));
  EXPECT_FLOAT_EQ(seen, 0.02f);
  EXPECT_TRUE(inFixed);
}

TEST_F(Fixture, RoutineStoppingOthersWaitingOnTheSameFrameKeepsThemFromResuming) {
  auto& a = MakeRoot("a");
  auto& b = MakeRoot("b");
  engine.Step();
  Take();
  auto stopper = [](Journal& j, RecordingComponent& victim) -> Routine {
    co_await NextFrame();
    j.Add("stopper.resumed");
    victim.StopAllRoutines();
    co_await NextFrame();
    j.Add("stopper.again");
  };
  auto waiter = [](Journal& j, std::string name) -> Routine {
    while (true) {
      co_await NextFrame();
      j.Add(name);
    }
  };
  b.StartRoutine(waiter(journal, "b.early"));  // queued before the stopper: resumes this frame
  a.StartRoutine(stopper(journal, b));
  b.StartRoutine(waiter(journal, "b.late"));   // queued after it: stopped before its turn
  a.StartRoutine(waiter(journal, "a.survivor"));
  engine.RunFrames(2);
  Lines routineLines;
  for (auto& l : Take())
    if (l.find('.') != std::string::npos && l.find(".On") == std::string::npos) routineLines.push_back(l);
  EXPECT_EQ(routineLines, (Lines{"b.early", "stopper.resumed", "a.survivor", "stopper.again", "a.survivor"}));
  EXPECT_EQ(engine.Scheduler().WaitingCount(), 1u);  // only the survivor
}

TEST_F(Fixture, TickRateBeyondWhatAFrameCanRunDropsFixedTimeInsteadOfHanging) {
  MakeRoot("a");
  engine.Step();
  Take();
  engine.SetFixedTickRate(1e12);
  LogCapture log;
  engine.Step();
  engine.Step();
  int ticks = 0;
  for (const auto& line : Take()) ticks += line == "a.OnFixedTick";
  EXPECT_EQ(ticks, 2000);
  EXPECT_DOUBLE_EQ(engine.TimeState().fixedTime, engine.TimeState().gameTime);
  EXPECT_EQ(log.Lines().size(), 1u) << "warned once";
}

