// The animation controller's minimal state machine: named states, triggers, parameters, layers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

using namespace platform;

namespace {
struct AnimatorTest : ::testing::Test {
  Engine engine;
  // Needs `engine`, so it has to be declared after it; members are initialised in declaration
  // order.
  Scene& scene = engine.CreateScene("Test");
  std::shared_ptr<AnimatorController> controller = std::make_shared<AnimatorController>();
  Animator* animator = nullptr;
  std::vector<std::string> entered;

  AnimatorTest() {
    controller->states = {{"Idle"}, {"Nod"}, {"Hum"}};
    controller->parameters = {{"nod", AnimatorParameterKind::Trigger},
                              {"level", AnimatorParameterKind::Float, 0.25f},
                              {"talking", AnimatorParameterKind::Bool},
                              {"count", AnimatorParameterKind::Int, 3}};
    controller->transitions = {{"Idle", "Nod", "nod"}, {"", "Idle", "reset"}};
    Node& node = scene.CreateRoot("Character");
    // Held inactive until the controller and the listener are in place; the first test relies on
    // the listener hearing the entry into "Idle".
    node.SetActive(false);
    animator = &node.AddComponent<Animator>();
    animator->runtimeAnimatorController = controller;
    animator->stateEntered.Add([this](const std::string& s) { entered.push_back(s); });
    node.SetActive(true);
  }
};
}  // namespace

TEST_F(AnimatorTest, StartsInTheFirstStateWithTheParametersStartingValues) {
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_FLOAT_EQ(animator->GetFloat("level"), 0.25f);
  EXPECT_EQ(animator->GetInteger("count"), 3);
  EXPECT_FALSE(animator->GetBool("talking"));
  // The listener must have heard exactly one entry: the starting state is announced, and once
  // only.
  EXPECT_EQ(entered, std::vector<std::string>{"Idle"});
}

TEST_F(AnimatorTest, PlayEntersANamedStateAtOnceAndRefusesUnknownOnes) {
  // Lets time build up in "Idle", so that the later 0 shows that Play restarted the clock and not
  // that it never ran.
  engine.RunFor(0.5);
  EXPECT_GT(animator->StateTime(), 0.4f);
  EXPECT_TRUE(animator->Play("Hum"));
  EXPECT_EQ(animator->CurrentStateName(), "Hum");
  EXPECT_FLOAT_EQ(animator->StateTime(), 0.0f);
  LogCapture log;
  EXPECT_FALSE(animator->Play("Dance"));
  EXPECT_EQ(animator->CurrentStateName(), "Hum");
  EXPECT_TRUE(log.Contains("Animator on 'Character' has no state 'Dance'"));
}

// The controller's one "nod" transition leaves from "Idle": the first trigger is used up in the
// step, while the second, set in "Nod", finds no transition and stays set until ResetTrigger.
TEST_F(AnimatorTest, TriggerFiresItsTransitionOnceAndIsConsumed) {
  animator->SetTrigger("nod");
  EXPECT_TRUE(animator->GetTrigger("nod"));
  engine.Step();
  EXPECT_EQ(animator->CurrentStateName(), "Nod");
  EXPECT_FALSE(animator->GetTrigger("nod"));
  animator->SetTrigger("nod");
  engine.Step();
  EXPECT_EQ(animator->CurrentStateName(), "Nod") << "no transition from Nod on this trigger";
  EXPECT_TRUE(animator->GetTrigger("nod")) << "an unused trigger stays set";
  animator->ResetTrigger("nod");
  EXPECT_FALSE(animator->GetTrigger("nod"));
}

TEST_F(AnimatorTest, ParametersOfTheWrongKindOrNameAreRefusedWithAWarning) {
  LogCapture log;
  // Three refusals, each expected to log one line: "talking" is a bool, "missing" is not declared
  // and "level" is a float. The count is checked before the valid calls below.
  animator->SetFloat("talking", 2.0f);
  animator->SetBool("missing", true);
  animator->SetTrigger("level");
  EXPECT_FALSE(animator->GetBool("talking"));
  EXPECT_FALSE(animator->GetBool("missing"));
  EXPECT_EQ(log.Lines().size(), 3u);
  EXPECT_TRUE(log.Contains("Animator on 'Character' has no float parameter 'talking'"));
  animator->SetBool("talking", true);
  animator->SetInteger("count", 7);
  EXPECT_TRUE(animator->GetBool("talking"));
  EXPECT_EQ(animator->GetInteger("count"), 7);
}

TEST_F(AnimatorTest, LayerWeightsDefaultToTheBaseLayerAndClamp) {
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1.0f);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.0f);
  // 1.5 lies above the range and is expected back as 1.
  animator->SetLayerWeight(1, 1.5f);
  EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1.0f);
}

TEST_F(AnimatorTest, WithoutAControllerItHasNoState) {
  auto& bare = scene.CreateRoot("Bare").AddComponent<Animator>();
  LogCapture log;
  EXPECT_FALSE(bare.Play("Idle"));
  // Stepping checks that an Animator with no controller gets through a frame as well as a refused
  // Play.
  engine.Step();
  EXPECT_EQ(bare.CurrentStateName(), "");
}
