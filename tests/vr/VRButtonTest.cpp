// Buttons pressed by hand, gaze dwell and screen tap, with their feedback and haptic pulses.
#include <gtest/gtest.h>

#include <memory>

#include "platform/animation/Animator.h"
#include "platform/log/Log.h"
#include "platform/time/Time.h"
#include "platform/ui/Image.h"
#include "platform/graphics/Material.h"
#include "vr/GazeIndicator.h"
#include "vr/VRButton.h"
#include "vr/VRRigManager.h"
#include "VrScene.h"

using namespace platform;
using quillfern::vr::GazeIndicator;
using quillfern::vr::VRButton;
using quillfern::vr::VRRigManager;

namespace {

// Presses one button five units ahead of the origin by hand, gaze, screen tap and direct call, and
// counts how often its listeners run. Simulated time is the main tool: tests stop just before and
// just after a limit to pin down the interaction delay, the dwell, the cooldown and the feedback
// delay. Gaze tests that measure dwell look away until the interaction delay is over, so that the
// dwell starts at a known moment. Tint, animation, reticle ring and haptic calls are checked
// beside the click count.
struct ButtonTest : ::testing::Test, vr_test::VrScene {
  VRButton* button = nullptr;
  int clicks = 0;

  void SetUp() override {
    Node& node = scene.CreateRoot("Button");
    node.SetPosition({0, 0, 5});
    node.AddComponent<BoxCollider>();
    node.AddComponent<Image>();
    button = &node.AddComponent<VRButton>();
    button->onClick.Add([this] { ++clicks; });
  }
  // Runs until the button's interaction delay is over (handlers registered).
  void PassInteractionDelay() { engine.RunFor(1.1); }
  // Moves the hand into the button, keeps it there a little, and takes it out again.
  void Touch(Node& hand) {
    hand.SetPosition(button->GetNode().Position());
    engine.RunFor(0.1);
    hand.SetPosition({0, -50, 0});
    engine.RunFor(0.1);
  }
};

}  // namespace

TEST_F(ButtonTest, CreationMakesTheColliderATriggerAndTintsTheImage) {
  // No frame has run since SetUp, so trigger flag, tint and delay timer are all set as the button
  // is created.
  EXPECT_TRUE(button->GetNode().GetComponent<BoxCollider>()->isTrigger);
  EXPECT_EQ(button->GetNode().GetComponent<Image>()->color, button->DefaultColor);
  EXPECT_FLOAT_EQ(button->interactionDelayTimer, 1.0f);
}

// The gap is counted from the start of one touch to the start of the next.
struct HandPressCase {
  double gapSeconds;
  int expectedClicks;
};
class HandPressCooldown : public ButtonTest, public ::testing::WithParamInterface<HandPressCase> {};

TEST_P(HandPressCooldown, SecondTouchCountsOnlyAfterTheCooldown) {
  Node& hand = MakeHand("RightHandAnchor");
  // Half a second is enough here: hand presses already count while the gaze is still held back by
  // the one second interaction delay.
  engine.RunFor(0.5);
  Touch(hand);
  // Touch itself takes 0.2 seconds, so a gap of 1.5 waits 1.3 here. The two rows place the
  // cooldown between 1.5 and 2.5 seconds.
  engine.RunFor(GetParam().gapSeconds - 0.2);
  Touch(hand);
  EXPECT_EQ(clicks, GetParam().expectedClicks);
}
INSTANTIATE_TEST_SUITE_P(Gaps, HandPressCooldown,
                         ::testing::Values(HandPressCase{1.5, 1}, HandPressCase{2.5, 2}));

TEST_F(ButtonTest, ColliderWithoutTheHandTagDoesNotPress) {
  Node& other = MakeHand("RightHandAnchor");
  // The hand's shape and movement stay the same, so the missing tag alone must prevent the press.
  other.SetTag("Untagged");
  engine.RunFor(0.5);
  Touch(other);
  EXPECT_EQ(clicks, 0);
}

// Pairs the name of the hand's parent with the controller that should pulse. A name that states no
// side falls back to the right controller.
struct HapticCase {
  const char* handParent;
  TouchController expected;
};
class HandHaptics : public ButtonTest, public ::testing::WithParamInterface<HapticCase> {};

TEST_P(HandHaptics, HandPressPulsesTheControllerOfItsSide) {
  vr_test::RecordingHaptics haptics;
  Haptics::SetBackend(&haptics);
  // A headset build with the Oculus rig authored active.
  Node& managerNode = scene.CreateRoot("RigManager");
  // The manager picks its rig when it is activated, so the build flag and both rigs are set while
  // its node is inactive.
  managerNode.SetActive(false);
  auto& rigManager = managerNode.AddComponent<VRRigManager>();
  rigManager.headsetBuild = true;
  rigManager.oculusRig = &scene.CreateRoot("OculusRig");
  Node& cardboard = scene.CreateRoot("CardboardRig");
  cardboard.SetActive(false);
  rigManager.cardboardRig = &cardboard;
  managerNode.SetActive(true);
  engine.Step();
  ASSERT_EQ(rigManager.activeRigType(), quillfern::vr::RigType::Oculus);

  Node& hand = MakeHand(GetParam().handParent);
  engine.RunFor(0.5);
  Touch(hand);
  Haptics::SetBackend(nullptr);
  // A pulse is two calls, one that starts it with amplitude 1 and one that ends it with amplitude
  // 0. Both arrive within the 0.2 seconds of the touch.
  ASSERT_EQ(haptics.calls.size(), 2u);
  EXPECT_EQ(haptics.calls[0].controller, GetParam().expected);
  EXPECT_FLOAT_EQ(haptics.calls[0].amplitude, 1.0f);
  EXPECT_FLOAT_EQ(haptics.calls[0].frequency, 0.0f);
  EXPECT_EQ(haptics.calls[1].controller, GetParam().expected);
  EXPECT_FLOAT_EQ(haptics.calls[1].amplitude, 0.0f);
}
INSTANTIATE_TEST_SUITE_P(Sides, HandHaptics,
                         ::testing::Values(HapticCase{"LeftHandAnchor", TouchController::Left},
                                           HapticCase{"RightHandAnchor", TouchController::Right},
                                           HapticCase{"Hand", TouchController::Right}));

TEST_F(ButtonTest, GazeDuringTheFirstSecondDoesNothing) {
  AddGaze();
  LookAt(button->GetNode().Position());
  engine.RunFor(0.9);
  EXPECT_FALSE(button->gazeIsInside);
  EXPECT_FLOAT_EQ(button->gazeTime, 0.0f);
  EXPECT_EQ(button->GetNode().GetComponent<Image>()->color, button->DefaultColor);
  // 0.9 + 0.3 = 1.2 seconds, past the delay. The gaze has not moved, so one that was already
  // resting on the button must be picked up without leaving and entering again.
  engine.RunFor(0.3);
  EXPECT_TRUE(button->gazeIsInside);
  EXPECT_EQ(button->GetNode().GetComponent<Image>()->color, button->EnterColor);
}

TEST_F(ButtonTest, DwellClicksOncePerGazeVisit) {
  AddGaze();
  // Looking away while the delay passes keeps the dwell at zero until the gaze is turned to the
  // button.
  LookAt({0, 0, -5});
  PassInteractionDelay();
  LookAt(button->GetNode().Position());
  // Checking at 1.9 and at 2.1 seconds brackets the two second dwell and leaves room for the
  // length of a frame.
  engine.RunFor(1.9);
  EXPECT_EQ(clicks, 0);
  engine.RunFor(0.2);
  EXPECT_EQ(clicks, 1);
  engine.RunFor(5.0);
  EXPECT_EQ(clicks, 1) << "resting longer must not click again";
  // Leaving the button clears the dwell time and permits a click on the next visit.
  LookAt({0, 0, -5});
  engine.RunFor(0.1);
  EXPECT_FALSE(button->gazeIsInside);
  EXPECT_FLOAT_EQ(button->gazeTime, 0.0f);
  EXPECT_EQ(button->GetNode().GetComponent<Image>()->color, button->DefaultColor);
  LookAt(button->GetNode().Position());
  engine.RunFor(2.1);
  EXPECT_EQ(clicks, 2);
}

// The rule of one click per visit must count clicks made by the dwell. If any click set the mark,
// a press made while the gaze was elsewhere would use up the next visit.
TEST_F(ButtonTest, AClickWithoutTheGazeDoesNotStopTheNextGazeFromClicking) {
  AddGaze();
  LookAt({0, 0, -5});
  PassInteractionDelay();
  button->Clicked();  // by its phrase, a tap or a hand, the gaze elsewhere
  ASSERT_EQ(clicks, 1);
  LookAt(button->GetNode().Position());
  engine.RunFor(2.1);
  EXPECT_EQ(clicks, 2);
}

TEST_F(ButtonTest, DwellDrivesTheReticleRingAndExitClearsIt) {
  Node& reticle = cameraNode.CreateChild("Reticle");
  auto& indicator = reticle.AddComponent<GazeIndicator>();
  auto& ring = reticle.AddComponent<MeshRenderer>();
  // The indicator writes the ring's angle into this material, so the renderer needs one before the
  // first frame.
  ring.sharedMaterial = std::make_shared<Material>();
  indicator.progressImage = &ring;
  AddGaze();
  LookAt({0, 0, -5});
  PassInteractionDelay();
  engine.Step();
  EXPECT_FLOAT_EQ(ring.sharedMaterial->GetFloat("_Angle"), 360.0f) << "a full ring at rest";
  LookAt(button->GetNode().Position());
  engine.RunFor(1.0);
  EXPECT_NEAR(indicator.progress, 0.5f, 0.02f);
  // One second is half of the two second dwell: progress 0.5 leaves 360 * (1 - 0.5) = 180 degrees.
  // The tolerances allow for whole frames.
  EXPECT_NEAR(ring.sharedMaterial->GetFloat("_Angle"), 180.0f, 10.0f);
  LookAt({0, 0, -5});
  engine.RunFor(0.1);
  EXPECT_FLOAT_EQ(indicator.progress, 0.0f);
  EXPECT_FLOAT_EQ(ring.sharedMaterial->GetFloat("_Angle"), 360.0f);
}

TEST_F(ButtonTest, DelayedFeedbackFollowsTheClickEventAfter095Seconds) {
  auto controller = std::make_shared<AnimatorController>();
  // Two states without transitions, so the animator can reach Pressed only when the button plays
  // it by name.
  controller->layers = {{"Base", 1.0f, "", {{"Idle"}, {"Pressed"}}, {}}};
  auto& animator = button->GetNode().AddComponent<Animator>();
  animator.SetController(controller);
  button->shouldDelayFeedback = true;
  button->shouldPlayAnimationOnTrigger = true;
  button->animationName = "Pressed";
  auto& image = *button->GetNode().GetComponent<Image>();

  button->Clicked();
  EXPECT_EQ(clicks, 1) << "listeners run at once";
  EXPECT_TRUE(button->clicked);
  EXPECT_EQ(image.color, button->DefaultColor);
  // 0.9 seconds is short of the 0.95 second delay, and the further 0.1 passes it. Tint and
  // animation must both wait, although the listeners have already run.
  engine.RunFor(0.9);
  EXPECT_EQ(image.color, button->DefaultColor);
  EXPECT_EQ(animator.CurrentStateName(), "Idle");
  engine.RunFor(0.1);
  EXPECT_EQ(image.color, button->SelectedColor);
  EXPECT_EQ(animator.CurrentStateName(), "Pressed");
}

TEST_F(ButtonTest, ImmediateFeedbackTintsInTheSameCall) {
  button->Clicked();
  // Checked without a step in between: with shouldDelayFeedback left off, the tint must not wait
  // for a frame.
  EXPECT_EQ(button->GetNode().GetComponent<Image>()->color, button->SelectedColor);
}

TEST_F(ButtonTest, ButtonWithoutImageOrAnimatorStillClicks) {
  Node& bare = scene.CreateRoot("Bare");
  bare.AddComponent<BoxCollider>();
  auto& plain = bare.AddComponent<VRButton>();
  // Animation and sound are requested although this node was given nothing to play them with. The
  // click must still reach its listener.
  plain.shouldPlayAnimationOnTrigger = true;
  plain.shouldPlaySoundOnTrigger = true;
  int plainClicks = 0;
  plain.onClick.Add([&] { ++plainClicks; });
  plain.Clicked();
  EXPECT_EQ(plainClicks, 1);
}

// One tap case: the loaded device, the number of fingers, whether they land on the button, and the
// clicks expected.
struct TapCase {
  const char* device;
  int fingers;
  bool onButton;
  int expectedClicks;
};
class ScreenTap : public ButtonTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(ScreenTap, ClicksOnlyForOneNewFingerOnTheButtonOutsideCardboard) {
  LoadDevice(GetParam().device);
  // The button lies straight ahead of the camera, so the centre of the screen hits it and a point
  // near the corner misses.
  Vec2 where = GetParam().onButton ? ScreenCentre() : Vec2(10.0f, 10.0f);
  for (int finger = 0; finger < GetParam().fingers; ++finger) Tap(where, finger);
  engine.RunFrames(3);
  EXPECT_EQ(clicks, GetParam().expectedClicks);
}
// The first row is the tap that works. The other three each change one condition, the device, the
// finger count or the place, and each change alone must stop the click.
INSTANTIATE_TEST_SUITE_P(Cases, ScreenTap,
                         ::testing::Values(TapCase{"", 1, true, 1}, TapCase{"cardboard", 1, true, 0},
                                           TapCase{"", 2, true, 0}, TapCase{"", 1, false, 0}));

TEST_F(ButtonTest, HeldTouchClicksOnlyWhenItBegins) {
  engine.GetInput().QueueTouch(0, TouchPhase::Began, ScreenCentre());
  // The touch is not ended during these ten frames, so reacting to a finger that is merely down
  // would count more than one click.
  engine.RunFrames(10);
  EXPECT_EQ(clicks, 1);
}
