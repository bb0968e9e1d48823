// Animator controllers: states playing clips, transitions on triggers, parameters and exit times,
// cross-fades, layers with weights, override controllers, and broken controller files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "ContentProblems.h"
#include "support/TempFolder.h"

using namespace platform;
using testing_support::TempFolder;

namespace {

// A clip holding localPosition.x at `x` (two flat keys `length` apart).
AnimationClipPtr HoldX(const std::string& name, float x, float length = 1.0f, ClipWrapMode wrap = ClipWrapMode::Once) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  clip->wrapMode = wrap;
  AnimationCurve curve;
  curve.AddKey(0.0f, x);
  // The second key sets the clip's length, which looping and exit times depend on. Being flat, the
  // curve gives `x` at each time between, so the node's position tells which clip is posing it.
  curve.AddKey(length, x);
  clip->SetCurve("", "localPosition.x", curve);
  return clip;
}

// One node driven by a single-layer controller whose states hold x at 0, 1 and 2, so tests can
// read the playing state from the node's position as well as by name. Members are initialised in
// the order declared: the scene needs the engine, and the node needs the scene. `entered` collects
// state names in the order the animator reports them.
struct AnimatorTest : ::testing::Test {
  Engine engine{std::make_unique<SimulatedClock>(4.0)};  // quarter-second frames
  Scene& scene = engine.CreateScene("Test");
  std::shared_ptr<AnimatorController> controller = std::make_shared<AnimatorController>();
  AnimationClipPtr idle = HoldX("Idle", 0.0f, 1.0f, ClipWrapMode::Loop), nod = HoldX("Nod", 1.0f), hum = HoldX("Hum", 2.0f);
  Node& node = scene.CreateRoot("Character");
  Animator* animator = nullptr;
  std::vector<std::string> entered;

  AnimatorTest() {
    controller->parameters = {{"nod", AnimatorParameterKind::Trigger},
                              {"level", AnimatorParameterKind::Float, 0.25f},
                              {"talking", AnimatorParameterKind::Bool},
                              {"count", AnimatorParameterKind::Int, 3}};
    AnimatorLayer base{"Base", 1.0f, "", {{"Idle", idle}, {"Nod", nod}, {"Hum", hum}}, {}};
    // Idle goes to Nod on the trigger. Nod has no condition and returns at exit time 1.0. The
    // empty source name stands for any state, and its condition needs a level above 0.5, so the
    // starting 0.25 keeps it from firing.
    base.transitions = {{"Idle", "Nod", {{"nod"}}},
                        {"Nod", "Idle", {}, 1.0f},
                        {"", "Hum", {{"level", AnimatorConditionMode::Greater, 0.5f}}}};
    controller->layers = {base};
    // The node is inactive while the animator is added and set up. Activating it last means that
    // the controller and the listener are in place when the first state is entered; otherwise that
    // entry would be missing from `entered`.
    node.SetActive(false);
    animator = &node.AddComponent<Animator>();
    animator->runtimeAnimatorController = controller;
    animator->stateEntered.Add([this](const std::string& s) { entered.push_back(s); });
    node.SetActive(true);
  }
};

// No frame is stepped here: activating the node is enough to enter the first state and load the
// parameters.
TEST_F(AnimatorTest, StartsInTheFirstStateWithTheParametersStartingValues) {
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_FLOAT_EQ(animator->GetFloat("level"), 0.25f);
  EXPECT_EQ(animator->GetInteger("count"), 3);
  EXPECT_FALSE(animator->GetBool("talking"));
  EXPECT_EQ(entered, std::vector<std::string>{"Idle"});
}

TEST_F(AnimatorTest, TriggerFiresItsTransitionOnceAndExitTimeReturns) {
  // Moved away from 0 first, so that reading 0 after the step proves the Idle clip wrote the
  // position.
  node.SetLocalPosition({5, 0, 0});
  engine.Step();
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 0.0f) << "the state's clip poses the node";
  animator->SetTrigger("nod");
  // The transition and the new state's pose fall in the same frame: Nod is entered at its time 0
  // and x is already 1.
  engine.Step();
  EXPECT_EQ(animator->CurrentStateName(), "Nod");
  EXPECT_FALSE(animator->GetTrigger("nod")) << "the transition consumed its trigger";
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 1.0f);
  // Three quarter-second frames bring Nod to 0.75, just short of its exit time; the next one
  // reaches 1.0.
  engine.RunFrames(3);
  EXPECT_EQ(animator->CurrentStateName(), "Nod");
  engine.Step();  // one second into Nod: its exit time
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_EQ(entered, (std::vector<std::string>{"Idle", "Nod", "Idle"}));
}

TEST_F(AnimatorTest, UnusedTriggerStaysSetUntilReset) {
  // The transition that tests this trigger starts in Idle, so from Hum nothing can consume it. The
  // trigger has to outlast the frame rather than being cleared at its end.
  animator->Play("Hum");
  animator->SetTrigger("nod");
  engine.Step();
  EXPECT_EQ(animator->CurrentStateName(), "Hum") << "no transition from Hum on this trigger";
  EXPECT_TRUE(animator->GetTrigger("nod"));
  animator->ResetTrigger("nod");
  EXPECT_FALSE(animator->GetTrigger("nod"));
}

TEST_F(AnimatorTest, FloatConditionFiresTheAnyStateTransitionButNotIntoItself) {
  animator->SetFloat("level", 0.75f);
  engine.Step();
  EXPECT_EQ(animator->CurrentStateName(), "Hum");
  // The level stays at 0.75, so the condition is true in these frames too. Without the rule
  // against entering the current state, Hum would start over each frame and be listed again.
  engine.RunFrames(3);
  EXPECT_EQ(entered, (std::vector<std::string>{"Idle", "Hum"})) << "Hum is not entered again while the condition holds";
}

TEST_F(AnimatorTest, PlayAndParameterMistakesAreRefusedWithWarnings) {
  LogCapture log;
  EXPECT_FALSE(animator->Play("Dance"));
  // This parameter exists, but as a Bool. The kind must match as well as the name, and the value
  // stays false.
  animator->SetFloat("talking", 2.0f);
  animator->SetBool("missing", true);
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_FALSE(animator->GetBool("talking"));
  EXPECT_TRUE(log.Contains("Animator on 'Character' has no state 'Dance'"));
  EXPECT_TRUE(log.Contains("Animator on 'Character' has no float parameter 'talking'"));
  EXPECT_TRUE(log.Contains("Animator on 'Character' has no bool parameter 'missing'"));
}

TEST_F(AnimatorTest, CrossFadeBlendsTheTwoStatesClipsOverItsDuration) {
  // Index 0 is Idle to Nod and index 1 is Nod to Idle, in the order the fixture lists them.
  controller->layers[0].transitions[0].duration = 1.0f;
  // The fade ends just as Nod reaches time 1.0. With the fixture's exit time of 1.0 the return to
  // Idle would come due in that same frame and spoil the final checks.
  controller->layers[0].transitions[1].exitTime = 2.0f;  // Nod stays once faded in
  // The animator started with this controller in the fixture, so it is set again after the edits.
  animator->SetController(controller);
  engine.Step();
  animator->SetTrigger("nod");
  // Idle holds 0 and Nod holds 1, so x equals the weight of Nod. Quarter-second frames over a
  // one-second fade add 0.25 each, and the frame that starts the fade still shows 0.
  const float expected[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
  for (float x : expected) {
    engine.Step();
    EXPECT_NEAR(node.LocalPosition().x, x, 1e-5f);
  }
  EXPECT_FALSE(animator->IsInTransition());
  EXPECT_EQ(animator->CurrentStateName(), "Nod");
}

TEST_F(AnimatorTest, UpperLayerBlendsOverTheBaseByItsWeight) {
  // The upper layer's one state holds x at 4 and loops, so its share of the pose is the same in
  // each frame.
  AnimatorLayer upper{"Upper", 0.5f, "", {{"Lean", HoldX("Lean", 4.0f, 1.0f, ClipWrapMode::Loop)}}, {}};
  controller->layers.push_back(upper);
  animator->SetController(controller);
  EXPECT_EQ(animator->GetLayerIndex("Upper"), 1);
  engine.Step();
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 2.0f) << "half of the way from the base's 0 to 4";
  // The request of 2.0 is stored as 1.0, so the upper layer replaces the base fully and x is 4.
  // Unclamped, the same blend would give 8.
  animator->SetLayerWeight(1, 2.0f);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1.0f) << "weights are clamped";
  engine.Step();
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 4.0f);
  // At weight 0 the upper layer adds nothing, and the base's 0 shows again.
  animator->SetLayerWeight(1, 0.0f);
  engine.Step();
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 0.0f);
}

TEST_F(AnimatorTest, OverrideControllerPlaysTheReplacementClip) {
  auto override = std::make_shared<AnimatorOverrideController>(controller);
  EXPECT_EQ(override->AnimationClips().size(), 3u);
  // Overrides are keyed by the name of the original clip, not of its replacement. A name the
  // controller does not play is refused with false.
  ASSERT_TRUE(override->SetOverride("Nod", HoldX("Recorded", 9.0f)));
  EXPECT_FALSE(override->SetOverride("NoSuchClip", HoldX("X", 0.0f)));
  animator->SetController(override);
  // The state keeps the name Nod; only the clip it plays has changed.
  animator->Play("Nod");
  engine.Step();
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 9.0f);
  // This form takes the original clip itself instead of its name. The controller is not set again,
  // so the running state must pick up the new clip on its own.
  override->SetOverride(nod, HoldX("Later", 7.0f));
  engine.Step();
  EXPECT_FLOAT_EQ(node.LocalPosition().x, 7.0f) << "a change to the override is picked up while running";
}

const char* kProject = R"({"scenes": [{"name": "Main", "file": "scenes/main.json"}]})";
// Scales x from 1 to 2 over one second. The path is resolved from the animator's node, so it binds
// only where that node has a child called Arm.
const char* kClip = R"({"type": "AnimationClip", "fields": {"curves": [
  {"path": "Arm", "property": "localScale.x", "keys": [{"time": 0, "value": 1}, {"time": 1, "value": 2}]}]}})";

TEST(AnimatorControllerFile, LoadsAndDrivesAnAnimatorInAScene) {
  TempFolder folder;
  folder.Write("project.json", kProject);
  folder.Write("animation/grow.json", kClip);
  // Open is listed first but `defaultState` names Closed, so starting in Closed shows that the
  // field outranks the list order.
  folder.Write("animation/panel.json", R"({"type": "AnimatorController", "fields": {
    "parameters": [{"name": "open", "kind": "Bool"}],
    "layers": [{"name": "Base", "defaultState": "Closed", "states": [{"name": "Open", "clip": "animation/grow.json", "speed": 2}, {"name": "Closed"}],
                "transitions": [{"from": "Closed", "to": "Open", "conditions": [{"parameter": "open", "mode": "If"}]}]}]}})");
  folder.Write("scenes/main.json", R"({"roots": [{"name": "Panel", "children": [{"name": "Arm"}],
    "components": [{"type": "Animator", "fields": {"runtimeAnimatorController": "animation/panel.json"}}]}]})");
  ContentErrors errors;
  auto content = Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  EXPECT_TRUE(content->ValidateAll().empty());
  Engine engine{std::make_unique<SimulatedClock>(4.0)};
  // The engine is handed a plain pointer. `content` is declared earlier and so is destroyed after
  // the engine.
  engine.SetSceneSource(content.get());
  ASSERT_TRUE(engine.LoadSceneNow(0));
  Node* panel = engine.FindByName("Panel");
  ASSERT_TRUE(panel);
  auto* animator = panel->GetComponent<Animator>();
  ASSERT_TRUE(animator);
  EXPECT_EQ(animator->CurrentStateName(), "Closed");
  animator->SetBool("open", true);
  engine.RunFrames(2);  // entered, then a quarter second at speed 2
  // The first frame enters Open at time 0. The second adds 0.25 s at speed 2, giving clip time
  // 0.5, halfway from 1 to 2.
  EXPECT_FLOAT_EQ(panel->Find("Arm")->LocalScale().x, 1.5f);
}

TEST(AnimatorControllerFile, ClipPathThatNamesNoNodeBelowTheAnimatorIsReportedAtTheClip) {
  TempFolder folder;
  folder.Write("project.json", kProject);
  folder.Write("animation/grow.json", kClip);
  folder.Write("animation/panel.json", R"({"type": "AnimatorController", "fields": {"layers": [{"states": [{"name": "Open", "clip": "animation/grow.json"}]}]}})");
  // The child is called Leg, so the clip's path finds nothing under Panel.
  folder.Write("scenes/main.json", R"({"roots": [{"name": "Panel", "children": [{"name": "Leg"}],
    "components": [{"type": "Animator", "fields": {"runtimeAnimatorController": "animation/panel.json"}}]}]})");
  ContentErrors errors;
  auto content = Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  ContentErrors all = content->ValidateAll();
  ASSERT_EQ(all.size(), 1u);
  // The message points at the curve in the clip file, then names the scene component that plays
  // it, since the same clip could be right under another node.
  EXPECT_EQ(all[0].ToString(), "animation/grow.json, at /fields/curves/0/path: 'Arm' names no node below 'Panel' "
                               "(animated from scenes/main.json, at /roots/0/components/0)");
  // At run time the curve is skipped with one warning and the animator runs on.
  Engine engine;
  engine.SetSceneSource(content.get());
  // Started before the scene loads, so the count covers loading as well as the three frames.
  LogCapture log;
  ASSERT_TRUE(engine.LoadSceneNow(0));
  engine.RunFrames(3);
  EXPECT_EQ(log.Count("Animation clip 'grow' (animation/grow.json): 'Arm' names no node below 'Panel'; its localScale.x curve is skipped"), 1);
  // The layer names no default state, so the animator starts in the first one listed, whose only
  // curve was skipped.
  EXPECT_EQ(engine.FindByName("Panel")->GetComponent<Animator>()->CurrentStateName(), "Open");
}

TEST(AnimatorControllerFile, EachProblemIsReportedWithFileAndJsonPath) {
  // One broken file per case: its path, its JSON text, the JSON path where the problem must be
  // reported, and a piece of the expected message.
  struct Case {
    const char* file;
    const char* text;
    const char* pointer;
    const char* fragment;
  } cases[] = {
      {"animation/c.json", R"({"type": "AnimatorController", "fields": {"layers": [{"states": [{"name": "A"}],
         "transitions": [{"from": "A", "to": "B", "exitTime": 1}]}]}})", "/fields/layers/0/transitions/0/to", "missing state \"B\""},
      {"animation/c.json", R"({"type": "AnimatorController", "fields": {"layers": [{"defaultState": "Z", "states": [{"name": "A"}]}]}})",
       "/fields/layers/0/defaultState", "missing state \"Z\""},
      {"animation/c.json", R"({"type": "AnimatorController", "fields": {"parameters": [{"name": "n", "kind": "Float"}],
         "layers": [{"states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "n", "mode": "If"}]}]}]}})",
       "/fields/layers/0/transitions/0/conditions/0/mode", "a number is tested with"},
      {"animation/c.json", R"({"type": "AnimatorController", "fields": {"layers": [{"states": [{"name": "A"}, {"name": "B"}],
         "transitions": [{"from": "A", "to": "B", "conditions": [{"parameter": "go"}]}]}]}})",
       "/fields/layers/0/transitions/0/conditions/0/parameter", "missing parameter \"go\""},
      {"animation/o.json", R"({"type": "AnimatorOverrideController", "fields": {"controller": "animation/ok.json",
         "overrides": [{"original": "animation/other.json", "replacement": "animation/grow.json"}]}})",
       "/fields/overrides/0/original", "the controller plays no such clip"},
      {"animation/o.json", R"({"type": "AnimatorOverrideController", "fields": {}})", "/fields/controller", "expected the controller"},
  };
  // Each case adds its one broken file to the same supporting set. `other.json` has the same
  // contents as `grow.json`, yet the override case must reject it: the controller plays the clip
  // at one path, not the other.
  for (const Case& c : cases)
    EXPECT_TRUE(animation_test::ReportsProblem(
        {{"project.json", kProject}, {"scenes/main.json", R"({"roots": []})"}, {"animation/grow.json", kClip},
         {"animation/other.json", kClip},
         {"animation/ok.json", R"({"type": "AnimatorController", "fields": {"layers": [{"states": [{"name": "A", "clip": "animation/grow.json"}]}]}})"},
         {c.file, c.text}},
        c.file, c.pointer, c.fragment));
}

}  // namespace
