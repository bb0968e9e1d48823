// Brief scaling, the delayed text reveal, the font size report and the small bound helpers.
#include <gtest/gtest.h>

#include <memory>

#include "platform/animation/Animator.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Text.h"
#include "platform/ui/WorldText.h"
#include "presentation/BriefScaleAdjuster.h"
#include "presentation/DelayedStartAnimation.h"
#include "presentation/FadeAnimationListener.h"
#include "presentation/FontSizeCalc.h"
#include "presentation/SelfDestroy.h"
#include "presentation/VectorUtil.h"

using namespace platform;
using namespace quillfern::velmora;

namespace {
// scene is initialised from engine, so engine has to stay declared before it.
struct PresentationTest : ::testing::Test {
  Engine engine;
  Scene& scene = engine.CreateScene("Test");
};
}  // namespace

// One screen and the factor it should produce: the reference's width / height divided by the
// screen's width / height.
struct BriefCase {
  Vec2 screen;
  Vec2 reference;
  float expectedFactor;
  const char* expectedLog;
};
class BriefScaling : public PresentationTest, public ::testing::WithParamInterface<BriefCase> {};

TEST_P(BriefScaling, StretchesOnlyTheYOfTheBackgroundButtonAndFirstMugshot) {
  const BriefCase& c = GetParam();
  engine.GetInput().SetScreenSize(c.screen);
  Node& brief = scene.CreateRoot("Brief");
  // Kept inactive while it is put together, so that the adjuster starts only once its scaler and
  // its five nodes are in place.
  brief.SetActive(false);
  brief.AddComponent<CanvasScaler>().referenceResolution = c.reference;
  auto& adjuster = brief.AddComponent<BriefScaleAdjuster>();
  // Each axis gets a different value, so a factor applied to the wrong axis, or to scale instead
  // of position, shows up in the comparisons.
  auto make = [&](const char* name) {
    Node& node = brief.CreateChild(name);
    node.SetLocalPosition({10, 20, 30});
    node.SetLocalScale({2, 3, 4});
    return &node;
  };
  adjuster.backgroundTransform = make("Background");
  adjuster.textTransform = make("Text");
  adjuster.buttonTransform = make("Button");
  adjuster.mugshot1Transform = make("Mugshot1");
  adjuster.mugshot2Transform = make("Mugshot2");
  brief.SetActive(true);
  // The factor is already there after activation, before any frame has run. The nodes are changed
  // by the step that follows.
  EXPECT_NEAR(adjuster.heightScaleAspect, c.expectedFactor, 1e-5f);
  // Capturing starts after activation, so the expected line has to be logged during the step.
  LogCapture log;
  engine.Step();
  EXPECT_TRUE(log.Contains(c.expectedLog));
  const float f = adjuster.heightScaleAspect;
  // The background is stretched through its scale, while the button and the first mugshot are
  // moved through their position. With a factor of 0.5 the scale's y goes from 3 to 1.5 and the
  // position's y from 20 to 10.
  EXPECT_EQ(adjuster.backgroundTransform->LocalScale(), Vec3(2, 3 * f, 4));
  EXPECT_EQ(adjuster.backgroundTransform->LocalPosition(), Vec3(10, 20, 30));
  EXPECT_EQ(adjuster.buttonTransform->LocalPosition(), Vec3(10, 20 * f, 30));
  EXPECT_EQ(adjuster.buttonTransform->LocalScale(), Vec3(2, 3, 4));
  EXPECT_EQ(adjuster.mugshot1Transform->LocalPosition(), Vec3(10, 20 * f, 30));
  for (Node* untouched : {adjuster.textTransform.Get(), adjuster.mugshot2Transform.Get()}) {
    EXPECT_EQ(untouched->LocalPosition(), Vec3(10, 20, 30));
    EXPECT_EQ(untouched->LocalScale(), Vec3(2, 3, 4));
  }
  // Were the factor applied on each frame, a y of 20 at factor 0.5 would shrink to 10, 5, 2.5 and
  // then 1.25.
  engine.RunFrames(3);
  EXPECT_EQ(adjuster.buttonTransform->LocalPosition(), Vec3(10, 20 * f, 30)) << "only once";
}
// Worked through: 2 / 2 = 1 for the first screen, 1 / 2 = 0.5 for the second and 2 / 1 = 2 for the
// square one.
INSTANTIATE_TEST_SUITE_P(Screens, BriefScaling,
                         ::testing::Values(BriefCase{{1000, 500}, {800, 400}, 1.0f, "1"},
                                           BriefCase{{2000, 1000}, {1000, 1000}, 0.5f, "0.5"},
                                           BriefCase{{1000, 1000}, {1600, 800}, 2.0f, "2"}));

TEST_F(PresentationTest, BriefAtTheReferenceAspectKeepsHeightScaleOfTheScreen) {
  engine.GetInput().SetScreenSize({1000, 500});
  Node& brief = scene.CreateRoot("Brief");
  brief.SetActive(false);
  brief.AddComponent<CanvasScaler>().referenceResolution = {2000, 1000};
  auto& adjuster = brief.AddComponent<BriefScaleAdjuster>();
  brief.SetActive(true);
  // heightScale is the reference height over the screen height, 1000 / 500. Both aspects are 2, so
  // they cancel out in heightScaleAspect whatever the difference in size.
  EXPECT_FLOAT_EQ(adjuster.heightScale, 2.0f);
  EXPECT_FLOAT_EQ(adjuster.aspectRatio, 2.0f);
  EXPECT_FLOAT_EQ(adjuster.aspectRationOriginal, 2.0f);
  EXPECT_FLOAT_EQ(adjuster.heightScaleAspect, 1.0f);
}

namespace {
// Each member is built from the ones above it, so their order matters. The label's scale is set in
// the constructor, ahead of the first step, because that step is when the reveal records it.
struct RevealTest : PresentationTest {
  Node& root = scene.CreateRoot("Brief");
  Node& labelNode = root.CreateChild("Label");
  Text& label = labelNode.AddComponent<Text>();
  DelayedStartAnimation& reveal = root.AddComponent<DelayedStartAnimation>();
  RevealTest() { labelNode.SetLocalScale({2, 4, 1}); }
};
}  // namespace

TEST_F(RevealTest, FirstFrameHidesTheLabelAndRemembersItsScale) {
  engine.Step();
  // The test never assigns textComponent: the reveal has to find the label on the child node
  // itself.
  EXPECT_EQ(reveal.textComponent.Get(), &label);
  EXPECT_FALSE(label.Enabled());
  EXPECT_FLOAT_EQ(reveal.textScale_y, 4.0f);
}

TEST_F(RevealTest, LabelGrowsAlongYToItsScaleOverTheDuration) {
  engine.Step();
  reveal.MakeTextVisible();
  EXPECT_TRUE(label.Enabled());
  // No step has run since the call, so the label must be flattened at once or it would flash at
  // full height.
  EXPECT_LT(labelNode.LocalScale().y, 0.1f);
  engine.RunFor(0.5);
  // Half of the authored 4 after half a second, which is linear growth over one second. The
  // tolerance allows for the growth moving in whole frames.
  EXPECT_NEAR(labelNode.LocalScale().y, 2.0f, 0.1f);
  EXPECT_FLOAT_EQ(labelNode.LocalScale().x, 2.0f);
  float highest = 0;
  for (int i = 0; i < 60; ++i) {
    engine.Step();
    // Tracks the peak because the final scale alone would hide an overshoot that a later frame
    // corrects.
    highest = std::max(highest, labelNode.LocalScale().y);
  }
  EXPECT_EQ(labelNode.LocalScale(), Vec3(2, 4, 1));
  EXPECT_LE(highest, 4.0f) << "never taller than authored";
  // The growth routine must end by itself once the full scale is reached.
  EXPECT_EQ(reveal.RoutineCount(), 0u);
}

TEST_F(RevealTest, ZeroDurationShowsTheLabelAtFullScaleOnTheFirstStep) {
  reveal.textAnimationDuration = 0;
  engine.Step();
  reveal.MakeTextVisible();
  EXPECT_TRUE(label.Enabled());
  // Checked without a further step: with no duration the full scale is set within the call, and no
  // routine is left running.
  EXPECT_EQ(labelNode.LocalScale(), Vec3(2, 4, 1));
  EXPECT_EQ(reveal.RoutineCount(), 0u);
}

TEST_F(PresentationTest, RevealWithoutALabelDoesNothing) {
  auto& reveal = scene.CreateRoot("Empty").AddComponent<DelayedStartAnimation>();
  engine.Step();
  LogCapture log;
  reveal.MakeTextVisible();
  // The reference stays empty when there is no label to find, so the call has to notice this and
  // log instead of using it.
  EXPECT_FALSE(reveal.textComponent);
  EXPECT_TRUE(log.ContainsFragment("has no text label"));
}

TEST_F(PresentationTest, PlayDelayedAnimationsStartsEveryController) {
  auto controller = std::make_shared<AnimatorController>();
  // Two states, so that reaching Start is a real choice. No step runs before the checks, so both
  // animators must switch within the call.
  controller->layers = {{"Base", 1.0f, "", {{"Idle"}, {"Start"}}, {}}};
  auto& first = scene.CreateRoot("A").AddComponent<Animator>();
  auto& second = scene.CreateRoot("B").AddComponent<Animator>();
  first.SetController(controller);
  second.SetController(controller);
  auto& reveal = scene.CreateRoot("Reveal").AddComponent<DelayedStartAnimation>();
  reveal.animators = {&first, &second};
  reveal.PlayDelayedAnimations();
  EXPECT_EQ(first.CurrentStateName(), "Start");
  EXPECT_EQ(second.CurrentStateName(), "Start");
}

TEST_F(PresentationTest, FontSizeReportMultipliesTheXScalesUpToTheRoot) {
  Node& top = scene.CreateRoot("Top");
  // Only x should count. The 9s on the other axes would spoil the total if they were multiplied
  // in.
  top.SetLocalScale({0.5f, 9, 9});
  Node& node = top.CreateChild("Label");
  node.SetLocalScale({4, 9, 9});
  auto& label = node.AddComponent<WorldText>();
  label.fontScale = 1.5f;
  label.fontSize = 30;
  LogCapture log;
  node.AddComponent<FontSizeCalc>().CalcSize();
  // 4 from the node, times 0.5 from its parent, times the label's fontScale of 1.5 gives 3.
  EXPECT_TRUE(log.Contains("Total scale: 3"));
  EXPECT_TRUE(log.Contains("Font size for starting sequence0.1432315"));
}

TEST_F(PresentationTest, FontSizeReportWithoutALabelLogsNothing) {
  LogCapture log;
  scene.CreateRoot("Bare").AddComponent<FontSizeCalc>().CalcSize();
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(PresentationTest, FadeListenerHidesItsNodeAndSelfDestroyRemovesIt) {
  Node& faded = scene.CreateRoot("Faded");
  faded.AddComponent<FadeAnimationListener>().Hidden();
  EXPECT_FALSE(faded.ActiveSelf());
  Node& doomed = scene.CreateRoot("Doomed");
  // The reference empties itself when the node goes away, which makes the check possible; doomed
  // itself must not be touched after the step.
  Ref<Node> ref(&doomed);
  doomed.AddComponent<SelfDestroy>().Destroy();
  // The removal is looked for only after a step, whereas the fade listener's node is inactive as
  // soon as its call returns.
  engine.Step();
  EXPECT_FALSE(ref);
}

TEST(VectorUtilTest, RectBecomesXYWidthHeight) {
  // Four different values, so swapped fields would show: width lands in z and height in w.
  EXPECT_EQ(quillfern::util::VectorUtil::ToVector(Rect{1, 2, 3, 4}), Vec4(1, 2, 3, 4));
}
