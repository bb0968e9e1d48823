// The interface helpers: VR or screen copy of a step's interface, the Cardboard wording, the
// gaze-ready panel, highlight animations and the greyed-out next button.
#include <gtest/gtest.h>

#include <memory>

#include "platform/animation/Animator.h"
#include "platform/content/Content.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/ui/Text.h"
#include "platform/ui/WorldText.h"
#include "platform/xr/GazeRaycaster.h"
#include "vr/GazeIndicator.h"
#include "vr/GreyedOutButton.h"
#include "vr/HighlightOnClick.h"
#include "vr/PlatformSpecificText.h"
#include "vr/PlatformSpecificUI.h"
#include "vr/VRButton.h"
#include "vr/VRCanvas.h"
#include "VrScene.h"

using namespace platform;
using quillfern::velmora::PlatformSpecificUI;
using quillfern::velmora::UiMode;
using namespace quillfern::vr;

namespace {

// Sets up one step with a VR copy and a screen copy of its interface, plus a reticle and its ring
// under the camera. Components that read their settings on creation are added to an inactive node,
// configured and then activated. The tests then look at what activation, a click or a few frames
// changed in the scene. Later fixtures build on this one for the click highlight and for the
// button that is greyed out until another option is chosen.
struct VariantTest : ::testing::Test, vr_test::VrScene {
  Node& step = scene.CreateRoot("Step");
  Node& vrUi = step.CreateChild("VRUI");
  Node& screenUi = step.CreateChild("NonVRUI");
  Canvas& screenCanvas = screenUi.AddComponent<Canvas>();
  CanvasScaler& scaler = screenUi.AddComponent<CanvasScaler>();
  Node& reticle = cameraNode.CreateChild("Reticle");
  Node& ring = cameraNode.CreateChild("Ring");

  // The match of 0.8 is a value that no test passes to the switcher, so a scaler left alone can be
  // told from one that was written.
  VariantTest() {
    reticle.AddComponent<GazePointer>();
    ring.AddComponent<GazeIndicator>();
    scaler.matchWidthOrHeight = 0.8f;
  }
  // A switcher created with the given settings (creation runs when its node activates).
  PlatformSpecificUI& MakeSwitcher(bool shared, float matchValue = 1.0f) {
    Node& node = step.CreateChild("PSUI");
    // On an active node AddComponent would run the creation code at once, before the copies and
    // flags below are set.
    node.SetActive(false);
    auto& psui = node.AddComponent<PlatformSpecificUI>();
    psui.VRUI = &vrUi;
    psui.NonVRUI = &screenUi;
    psui.cardboardShared = shared;
    psui.canvasMatchValue = matchValue;
    node.SetActive(true);
    return psui;
  }
};

// One row of the choice: the cardboardShared flag, the device loaded beforehand, whether reticle
// and ring start visible, and the outcome. The starting visibility is the opposite of the expected
// one in all rows but the last, so the switcher has to change it itself.
struct VariantCase {
  bool shared;
  const char* device;
  bool reticleShownBefore;
  UiMode expectedMode;
  bool expectedReticleShown;
};
class VariantChoice : public VariantTest, public ::testing::WithParamInterface<VariantCase> {};

}  // namespace

TEST_P(VariantChoice, ShowsTheCopyForTheViewAndTheReticleWithIt) {
  const VariantCase& c = GetParam();
  LoadDevice(c.device);
  // Reticle and ring are set before the switcher is made, because its choice is applied while it
  // is being created.
  reticle.SetActive(c.reticleShownBefore);
  ring.SetActive(c.reticleShownBefore);
  auto& psui = MakeSwitcher(c.shared);
  EXPECT_EQ(psui.uiMode, c.expectedMode);
  EXPECT_EQ(vrUi.ActiveSelf(), c.expectedMode == UiMode::VR);
  EXPECT_EQ(screenUi.ActiveSelf(), c.expectedMode == UiMode::NonVR);
  EXPECT_EQ(reticle.ActiveSelf(), c.expectedReticleShown);
  EXPECT_EQ(ring.ActiveSelf(), c.expectedReticleShown);
}
// The VR copy needs both conditions, a shared step and a loaded Cardboard device. Either one alone
// still gives the screen copy and hides reticle and ring.
INSTANTIATE_TEST_SUITE_P(
    Cases, VariantChoice,
    ::testing::Values(VariantCase{true, "cardboard", false, UiMode::VR, true},
                      VariantCase{true, "", true, UiMode::NonVR, false},
                      VariantCase{false, "cardboard", true, UiMode::NonVR, false},
                      VariantCase{false, "", false, UiMode::NonVR, false}));

TEST_F(VariantTest, ReticleIsLeftAloneWithoutItsRing) {
  LoadDevice("");
  // Destruction takes effect during a step, so the engine runs once before the switcher looks for
  // the ring. With the ring's component gone the reticle stays visible, although this screen-copy
  // case would otherwise hide it.
  Destroy(ring.GetComponent<GazeIndicator>());
  engine.Step();
  MakeSwitcher(false);
  EXPECT_TRUE(reticle.ActiveSelf());
}

TEST_F(VariantTest, ScreenCopyIsPlacedInFrontOfTheMainCamera) {
  // 0.25 differs from both the helper's default of 1.0 and the fixture's 0.8, so the scaler check
  // below can pass only if this value was passed on.
  auto& psui = MakeSwitcher(false, 0.25f);
  EXPECT_EQ(screenCanvas.renderMode, RenderMode::ScreenSpaceCamera);
  EXPECT_EQ(screenCanvas.worldCamera.Get(), &camera);
  EXPECT_FLOAT_EQ(screenCanvas.planeDistance, psui.canvasDepth);
  EXPECT_FLOAT_EQ(psui.canvasDepth, 0.035f);
  EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, 0.25f);
}

TEST_F(VariantTest, MatchWidthSetsAnEvenMatch) {
  Node& node = step.CreateChild("PSUI");
  node.SetActive(false);
  auto& psui = node.AddComponent<PlatformSpecificUI>();
  // VRUI stays unset here, so the switcher also has to cope with a step that has no VR copy.
  psui.NonVRUI = &screenUi;
  psui.canvasMatchWidth = true;
  node.SetActive(true);
  // The flag replaces the component's own match value as well as the scaler's, so a value set by
  // hand does not survive it.
  EXPECT_FLOAT_EQ(psui.canvasMatchValue, 0.5f);
  EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, 0.5f);
}

TEST_F(VariantTest, KeptScalePresetsLeaveTheScalerAsAuthored) {
  Node& node = step.CreateChild("PSUI");
  node.SetActive(false);
  auto& psui = node.AddComponent<PlatformSpecificUI>();
  psui.NonVRUI = &screenUi;
  psui.keepCanvasScalePresets = true;
  node.SetActive(true);
  EXPECT_FLOAT_EQ(scaler.matchWidthOrHeight, 0.8f);
  // The flag spares just the scaler: the canvas is still moved in front of the camera.
  EXPECT_EQ(screenCanvas.renderMode, RenderMode::ScreenSpaceCamera);
}

TEST_F(VariantTest, PlatformSpecificTextShowsTheCardboardWording) {
  auto& label = scene.CreateRoot("Label").AddComponent<WorldText>();
  label.text = "authored";
  auto& chooser = label.GetNode().AddComponent<PlatformSpecificText>();
  chooser.TextComponent = &label;
  chooser.QuestCopy = "Press the trigger";
  chooser.CardboardCopy = "Look at the button";
  engine.Step();
  // The authored text is replaced during the first step. No device is loaded here, so the
  // Cardboard wording does not depend on one.
  EXPECT_EQ(label.text, "Look at the button");
}

TEST_F(VariantTest, VrCanvasHandsThePanelToTheGazePointer) {
  Node& panel = scene.CreateRoot("Panel");
  // The panel is inactive while it is put together, so that on activation the component finds the
  // canvas, the raycaster and its own distance settings in place.
  panel.SetActive(false);
  auto& canvas = panel.AddComponent<Canvas>();
  panel.AddComponent<GraphicRaycaster>();
  auto& vrCanvas = panel.AddComponent<VRCanvas>();
  vrCanvas.SetPlaneDistance = true;
  vrCanvas.PlaneDistance = 0.3f;
  panel.SetActive(true);
  engine.Step();
  EXPECT_EQ(canvas.worldCamera.Get(), &camera);
  // The ordinary raycaster is swapped for one that serves the gaze pointer. The step before this
  // check gives a deferred removal time to finish.
  EXPECT_EQ(panel.GetComponent<GraphicRaycaster>(), nullptr);
  EXPECT_NE(panel.GetComponent<GazeRaycaster>(), nullptr);
  EXPECT_FLOAT_EQ(canvas.planeDistance, 0.3f);
}

namespace {
// The highlight controller the content ships.
RuntimeAnimatorControllerPtr HighlightStates() {
  ContentErrors errors;
  // The static keeps the content open for the rest of the run, so it is opened once and later
  // calls reuse it. If opening failed, the pointer stays null and each call returns null.
  static std::unique_ptr<Content> content = Content::Open(VELMORA_SOURCE_DIR "/content", errors);
  return content ? content->Load<RuntimeAnimatorController>("animators/highlight.json") : nullptr;
}
}  // namespace

// Pairs the shouldStayHighlighted setting with the animator state expected right after the click.
struct HighlightCase {
  bool stay;
  const char* expected;
};
class Highlight : public VariantTest, public ::testing::WithParamInterface<HighlightCase> {};

TEST_P(Highlight, ClickOnTheButtonAbovePlaysTheHighlight) {
  auto& button = MakeBoxWith<VRButton>("Button", {0, 0, 5});
  // The glow is a child of the button, and the highlight has to find the button by looking up the
  // hierarchy.
  Node& glow = button.GetNode().CreateChild("Glow");
  Node& underline = glow.CreateChild("Underline");
  glow.SetActive(false);
  auto& highlight = glow.AddComponent<HighlightOnClick>();
  highlight.typeofAnimationController = HighlightStates();
  highlight.shouldStayHighlighted = GetParam().stay;
  glow.SetActive(true);
  // Stops the test here if no controller was created, since the lines below dereference it.
  ASSERT_TRUE(highlight.animationController);
  EXPECT_EQ(highlight.animationController->CurrentStateName(), "Idle");
  button.Clicked();
  EXPECT_EQ(highlight.animationController->CurrentStateName(), GetParam().expected);
  engine.RunFor(0.5);
  EXPECT_NEAR(underline.LocalScale().x, 0.4f, 1e-4f) << "the state's clip grows the underline";
  // 1.25 seconds after the click the timed highlight has shrunk back to 0 and returned to Idle.
  // The staying one still holds scale 0.4 in its Highlight state.
  engine.RunFor(0.75);
  EXPECT_NEAR(underline.LocalScale().x, GetParam().stay ? 0.4f : 0.0f, 1e-4f) << "a timed highlight shrinks away";
  EXPECT_EQ(highlight.animationController->CurrentStateName(), GetParam().stay ? "Highlight" : "Idle");
}
INSTANTIATE_TEST_SUITE_P(Modes, Highlight,
                         ::testing::Values(HighlightCase{false, "HighlightTimed"}, HighlightCase{true, "Highlight"}));

// With no button above the glow, activation must still succeed and create the animation
// controller, which then rests in Idle.
TEST_F(VariantTest, HighlightWithoutAButtonRegistersNothing) {
  Node& glow = scene.CreateRoot("Glow");
  glow.CreateChild("Underline");
  glow.SetActive(false);
  auto& highlight = glow.AddComponent<HighlightOnClick>();
  highlight.typeofAnimationController = HighlightStates();
  glow.SetActive(true);
  engine.Step();
  EXPECT_EQ(highlight.animationController->CurrentStateName(), "Idle");
}

// Members are created in the order they are declared, and this order matters. The options node
// must exist before AddButton uses it, and the greyed component comes last so that it finds the
// other buttons, the collider, the sprite and the label when it is created.
struct GreyedOutTest : VariantTest {
  Node& options = scene.CreateRoot("Options");
  VRButton& first = AddButton("First");
  VRButton& second = AddButton("Second");
  VRButton& next = AddButton("Next");
  SpriteRenderer& sprite = next.GetNode().AddComponent<SpriteRenderer>();
  WorldText& label = next.GetNode().CreateChild("Label").AddComponent<WorldText>();
  GreyedOutButton& greyed = next.GetNode().AddComponent<GreyedOutButton>();

  VRButton& AddButton(const std::string& name) {
    Node& node = options.CreateChild(name);
    // The collider goes in before the button, because the button turns its collider into a trigger
    // on creation.
    node.AddComponent<BoxCollider>();
    return node.AddComponent<VRButton>();
  }
  // Greyed out means that collider, sprite and label all agree. This is not the negation of
  // Enabled(): a button that changed only partly fails both checks.
  bool GreyedOut() const {
    return !next.GetNode().GetComponent<BoxCollider>()->Enabled() && sprite.color == GreyedOutButton::GREY_SPRITE &&
           label.color == GreyedOutButton::GREY_TEXT;
  }
  bool Enabled() const {
    return next.GetNode().GetComponent<BoxCollider>()->Enabled() && sprite.color == Color::White() &&
           label.color == Color::White();
  }
};

TEST_F(GreyedOutTest, OtherOptionEnablesItAndItsOwnClickGreysItAgain) {
  // No frame has run yet, so the greying must happen as the component is added.
  EXPECT_TRUE(GreyedOut());
  first.Clicked();
  EXPECT_TRUE(Enabled());
  next.Clicked();
  EXPECT_TRUE(GreyedOut());
  second.Clicked();
  EXPECT_TRUE(Enabled());
}

TEST_F(GreyedOutTest, EveryEnableGreysOutWithoutStackingListeners) {
  // This click first brings the button to its normal look, so that the greying after the toggle
  // can be seen.
  first.Clicked();
  size_t listeners = first.onClick.Count();
  greyed.SetEnabled(false);
  greyed.SetEnabled(true);
  EXPECT_TRUE(GreyedOut());
  // Switching off and on runs the enabling code again. A growing count would mean that one click
  // on another option calls the same handler several times.
  EXPECT_EQ(first.onClick.Count(), listeners);
}
