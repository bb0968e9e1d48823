// Fitting the body to the trainee: the avatar's rescale in both modes and its hotkey, the arm
// and shoulder proportions from measurements or stored settings (unusable ones keep the body as
// it is), the chosen avatar's miniature presented, and the tutorial's spheres bursting.
#include <gtest/gtest.h>

#include <cmath>

#include "avatars/AvatarCalibration.h"
#include "avatars/AvatarScene.h"
#include "avatars/AvatarTpose.h"
#include "avatars/RescaleVR.h"
#include "avatars/VelmoraVRCalibrationBall.h"
#include "platform/animation/Animator.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "presentation/VelmoraAudioLibrary.h"

namespace avatars_test {
namespace {

using quillfern::velmora::Avatar;
using quillfern::velmora::AvatarCalibration;
using Mode = AvatarCalibration::Mode;

// The Jun model's head bone above its root at scale 1, metres.
constexpr float kJunHeadHeight = 1.549f;

// Puts one avatar with a calibration into the bare avatar scene and reads the outcome from the
// scale of the solver's root. A test first calls MakeJun, then places the tracked head or the hand
// targets, then calls Rescale; `avatar` and `calibration` are null before MakeJun.
struct Fitting : AvatarScene {
  Avatar* avatar = nullptr;
  AvatarCalibration* calibration = nullptr;

  // Jun, chosen, with its solver off so that the bones stay as modelled, and a calibration.
  void MakeJun(Mode mode, float modelHeight = -1.0f) {
    avatar = &AddAvatar("Jun");
    avatar->ik->SetEnabled(false);
    // The fields are filled in before the avatar is selected, because a model height left at -1
    // has been replaced by the measured one by the time this helper returns; the first test reads
    // it without running a frame.
    auto& c = avatar->GetNode().AddComponent<AvatarCalibration>();
    c.ik = avatar->ik;
    c.mode = mode;
    c.avatarModelHeight = modelHeight;
    MakeManager({avatar});
    manager->SelectAvatar(Button("jun"));
    calibration = avatar->GetNode().GetComponent<AvatarCalibration>();
  }
  platform::Node& Target(const char* name, platform::Vec3 at) {
    // A root node, so rescaling the avatar does not move it and the measured distances stay the
    // same from one request to the next.
    platform::Node& node = scene.CreateRoot(name);
    node.SetPosition(at);
    return node;
  }
  // Reads x alone and takes the scale to be uniform.
  float Scale() const { return avatar->ik->root->LocalScale().x; }
  // Asks through the manager, then runs one frame in which the calibration can act on the request.
  void Rescale() {
    manager->AutocalibrateAvatarHeight();
    engine.Step();
  }
};

TEST_F(Fitting, TheModelsHeadHeightIsMeasuredWhenNotAuthored) {
  MakeJun(Mode::Height);
  EXPECT_NEAR(calibration->avatarModelHeight, kJunHeadHeight, 0.002f);
}

TEST_F(Fitting, ArmStretchScalesByTheHandsSpanOverTheModelsHeightAgainAtEveryRequest) {
  MakeJun(Mode::ArmStretch, 1.6f);
  // Both hands share y and z, so the span is the difference in x: 0.9 + 0.9 = 1.8, and 1.8 ÷ 1.6 =
  // 1.125.
  avatar->ik->leftArmTarget = &Target("Left Controller", {-0.9f, 1.2f, 0.3f});
  avatar->ik->rightArmTarget = &Target("Right Controller", {0.9f, 1.2f, 0.3f});
  Rescale();
  EXPECT_FLOAT_EQ(Scale(), 1.125f);
  EXPECT_TRUE(log.Contains("Rescaled avatar to x1.125"));
  // One request gives one rescale; a flag left up would multiply the scale again on the next
  // frame.
  EXPECT_FALSE(calibration->rescale);
  Rescale();
  // The factor multiplies the present scale rather than replacing it. The span and the 1.6 are
  // unchanged, so the second request applies 1.125 again and the scale becomes 1.265625.
  EXPECT_FLOAT_EQ(Scale(), 1.125f * 1.125f) << "the divisor is the unscaled height";
  // The multiplier goes into the factor: 1.8 ÷ 1.6 × 2 = 2.25, which takes the scale from 1.265625
  // to about 2.848. The log gives the factor of this request, not the resulting scale.
  calibration->scaleMultiplier = 2.0f;
  Rescale();
  EXPECT_FLOAT_EQ(Scale(), 1.125f * 1.125f * 2.25f);
  EXPECT_TRUE(log.Contains("Rescaled avatar to x2.25"));
}

TEST_F(Fitting, HeightScalesByTheTrackedHeadOverTheHeadBoneAndSettles) {
  MakeJun(Mode::Height);
  // With the solver off the bone does not follow the head target, so it stays a fixed measure of
  // the model that changes with the scale alone.
  const platform::Vec3 headBone = avatar->ik->head->Position();
  head->SetPosition(headBone);
  Rescale();
  EXPECT_FLOAT_EQ(Scale(), 1.0f) << "the head target at the head bone: the scale stays";
  // Raises the target's height by a tenth and leaves x and z, so the factor is target height over
  // bone height, 1.1.
  head->SetPosition(headBone * platform::Vec3(1.0f, 1.1f, 1.0f));
  Rescale();
  EXPECT_NEAR(Scale(), 1.1f, 1e-5f);
  // Unlike the arm stretch, this mode divides by the bone's present height. That has grown by 1.1
  // as well, so the second factor is 1 and repeated requests do no harm.
  Rescale();
  EXPECT_NEAR(Scale(), 1.1f, 1e-5f) << "the scaled avatar now measures as tall as the trainee";
}

// One way in which a factor cannot be worked out. A mode reads only some of these values: the head
// height matters to Height, the model height and hand targets to ArmStretch.
struct UnmeasurableCase {
  const char* name;
  Mode mode;
  float modelHeight;
  // When false, the solver's arm targets are left as the avatar came, so there is no span to
  // measure.
  bool handTargets;
  float headHeight;  // of the tracked head, metres
};

class Unmeasurable : public Fitting, public ::testing::WithParamInterface<UnmeasurableCase> {};

TEST_P(Unmeasurable, KeepsTheScaleWithOneWarning) {
  const UnmeasurableCase& c = GetParam();
  MakeJun(c.mode, c.modelHeight);
  if (c.handTargets) {
    avatar->ik->leftArmTarget = &Target("Left", {-0.5f, 1.0f, 0.0f});
    avatar->ik->rightArmTarget = &Target("Right", {0.5f, 1.0f, 0.0f});
  }
  head->SetPosition({0.0f, c.headHeight, 0.0f});
  // Drops whatever the setup logged, so the count covers the request alone.
  log.Clear();
  Rescale();
  // Compared exactly: the scale must be left untouched, not recomputed to something close to 1.
  EXPECT_EQ(Scale(), 1.0f);
  int warnings = 0;
  for (const auto& line : log.Lines()) warnings += line.level == platform::LogLevel::Warning;
  EXPECT_EQ(warnings, 1);
  EXPECT_FALSE(log.ContainsFragment("Rescaled avatar"));
}

// Each row spoils one measurement. A model height of 0 would be a division by zero, and without
// hand targets there is no span. A head at 0 would give a factor of 0 and flatten the body, while
// one at -0.5 over a bone at about 1.549 would give about -0.32 and turn it inside out.
INSTANTIATE_TEST_SUITE_P(
    Measurements, Unmeasurable,
    ::testing::Values(UnmeasurableCase{"ModelHeightZero", Mode::ArmStretch, 0.0f, true, 1.2f},
                      UnmeasurableCase{"NoHandTargets", Mode::ArmStretch, 1.6f, false, 1.2f},
                      UnmeasurableCase{"HeadBelowTheFeet", Mode::Height, -1.0f, false, -0.5f},
                      UnmeasurableCase{"HeadOnTheFloor", Mode::Height, -1.0f, false, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Fitting, TheCKeyRescalesOnlyWhenTheHotkeyIsAllowed) {
  MakeJun(Mode::Height);
  head->SetPosition(avatar->ik->head->Position() * platform::Vec3(1.0f, 1.2f, 1.0f));
  // The forbidden round has to come first: once the body has been scaled to 1.2 it would keep that
  // scale, and a scale of 1.0 could no longer be expected.
  for (bool allowed : {false, true}) {
    calibration->rescaleWithHotkey = allowed;
    engine.GetInput().QueueKeyDown(platform::Key::C);
    engine.Step();
    // The key is released and a frame run, so that the second round's key down is a fresh press.
    engine.GetInput().QueueKeyUp(platform::Key::C);
    engine.Step();
    EXPECT_NEAR(Scale(), allowed ? 1.2f : 1.0f, 1e-5f);
  }
}

// ---------------------------------------------------------------------------------------------
// Arm and shoulder proportions.

struct Body {
  platform::Node* root;
  RescaleVR* rescale;
};

// Builds a symmetrical body whose bones are all direct children of the root, not a chain, so
// scaling a shoulder does not carry over to the hand and each local scale can be read by itself.
// The component does its work on the next frame, so callers step the engine before checking.
Body MakeBody(platform::Scene& scene, const std::function<void(RescaleVR&)>& settings) {
  platform::Node& root = scene.CreateRoot("Body");
  // Kept inactive until the bones and the caller's settings are in place, so the component does
  // not come alive with empty references.
  root.SetActive(false);
  auto& rescale = root.AddComponent<RescaleVR>();
  auto bone = [&](const char* name, platform::Vec3 at) {
    platform::Node& n = root.CreateChild(name);
    n.SetLocalPosition(at);
    return &n;
  };
  rescale.rightClavicle = bone("Right Clavicle", {0.1f, 1.4f, 0.0f});
  rescale.leftClavicle = bone("Left Clavicle", {-0.1f, 1.4f, 0.0f});
  rescale.rightShoulder = bone("Right Shoulder", {0.2f, 1.4f, 0.0f});
  rescale.leftShoulder = bone("Left Shoulder", {-0.2f, 1.4f, 0.0f});
  rescale.rightHand = bone("Right Hand", {0.7f, 1.4f, 0.0f});
  rescale.leftHand = bone("Left Hand", {-0.7f, 1.4f, 0.0f});
  // Runs after the bones are assigned, so a test can override anything set above.
  settings(rescale);
  root.SetActive(true);
  return {&root, &rescale};
}

TEST_F(AvatarScene, ProportionsWithTheDefaultMeasurementsScaleTheBodyBy1point0083AndLeaveTheClavicles) {
  Body body = MakeBody(scene, [](RescaleVR&) {});
  engine.Step();
  // 165 × 1.1 ÷ 180 = 181.5 ÷ 180, about 1.0083.
  const float k = 165.0f * 1.1f / 180.0f;
  EXPECT_NEAR(body.rescale->BodyScale(), 1.0083f, 1e-4f);
  EXPECT_FLOAT_EQ(body.root->LocalScale().x, k);
  // No shoulder widths: the clavicles stay where they were (no zero over zero).
  EXPECT_EQ(body.rescale->rightClavicle->LocalPosition(), platform::Vec3(0.1f, 1.4f, 0.0f));
  // Half the player's hand span over half the avatar's, the latter already enlarged by the body
  // scale: 82.5 ÷ (1.0083 × 70), about 1.169.
  const float s = (165.0f * 0.5f) / (k * 140.0f * 0.5f);
  EXPECT_NEAR(body.rescale->leftShoulder->LocalScale().x, s, 1e-5f);
  // The hand gets the inverse, about 0.856, which cancels the arm's stretch wherever the hand
  // hangs below the shoulder.
  EXPECT_NEAR(body.rescale->rightHand->LocalScale().x, 1.0f / s, 1e-5f);
}

TEST_F(AvatarScene, ProportionsSpreadTheClaviclesByTheShoulderRatio) {
  Body body = MakeBody(scene, [](RescaleVR& r) {
    r.playerHandsDistance = 180.0f;
    r.playerShouldersDistance = 45.0f;
    r.avatarShouldersDistance = 30.0f;
  });
  engine.Step();
  // Here 1.1 × 0.11 × 1.5 = 0.1815 to each side of the middle.
  const float k = 1.1f;  // 180 × 1.1 ÷ 180
  // Half the clavicles' span (0.1 m, now 0.11 in the world) times k times 45 ÷ 30.
  const float half = k * (0.1f * k) * 1.5f;
  // The point midway between the clavicles, carried through the scaled root: its height goes from
  // 1.4 to 1.54.
  const platform::Vec3 middle = body.root->TransformPoint({0.0f, 1.4f, 0.0f});
  EXPECT_LT(glm::length(body.rescale->rightClavicle->Position() - (middle + platform::Vec3(half, 0, 0))), 1e-5f);
  EXPECT_LT(glm::length(body.rescale->leftClavicle->Position() - (middle - platform::Vec3(half, 0, 0))), 1e-5f);
  // The shoulder widths come off the spans first, which leaves the arms: 67.5 for the player
  // against 55 for the avatar, and 67.5 ÷ (1.1 × 55) is about 1.116.
  const float s = ((180.0f - 45.0f) * 0.5f) / (k * ((140.0f - 30.0f) * 0.5f));
  EXPECT_NEAR(body.rescale->rightShoulder->LocalScale().y, s, 1e-5f);
  EXPECT_NEAR(body.rescale->leftHand->LocalScale().z, 1.0f / s, 1e-5f);
}

// Pairs a settings file with the body scale it should lead to. A real scale cannot be 0, so that
// value is free to mark the rows in which nothing may change.
struct StoredCase {
  const char* name;
  const char* settingsJson;  // settings.json as stored
  float bodyScale;           // 0: the body keeps its proportions
};

class StoredMeasurements : public AvatarScene, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredMeasurements, AreClampedIntoTheirBoundsOrLeaveTheBodyAsItIsWithOneWarning) {
  const StoredCase& c = GetParam();
  testing_support::TempFolder dataFolder;
  dataFolder.Write("settings.json", c.settingsJson);
  // The file is written first, then the folder is switched, then the settings are read again; the
  // body is made after that, so it sees the stored values on its first frame.
  platform::Paths::SetDataFolder(dataFolder.Path());
  platform::Settings::Reload();
  Body body = MakeBody(scene, [](RescaleVR& r) {
    r.getPlayerMeasurementsFromStoredSettings = true;
    r.minPlayerHandsDist = 140.0f;
    r.maxPlayerHandsDist = 200.0f;
    r.minPlayerShouldersDist = 30.0f;
    r.maxPlayerShouldersDist = 50.0f;
    r.avatarShouldersDistance = 30.0f;
  });
  log.Clear();
  engine.Step();
  platform::Settings::Reload();
  int warnings = 0;
  for (const auto& line : log.Lines()) warnings += line.level == platform::LogLevel::Warning;
  std::vector<platform::Node*> bones = {body.root};
  for (const auto& child : body.root->Children()) bones.push_back(child.get());
  // A missing or zero measurement used as a divisor would give infinity or NaN, so the root and
  // every bone are checked in each case, including the ones that should scale.
  for (platform::Node* bone : bones)
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_TRUE(std::isfinite(bone->Position()[axis])) << bone->Name();
      EXPECT_TRUE(std::isfinite(bone->LocalScale()[axis])) << bone->Name();
    }
  if (c.bodyScale == 0.0f) {
    EXPECT_EQ(warnings, 1);
    // Root, shoulder and clavicle are all checked, because a refusal must come before the first
    // change and not leave a half-fitted body.
    EXPECT_EQ(body.root->LocalScale(), platform::Vec3(1.0f));
    EXPECT_EQ(body.rescale->leftShoulder->LocalScale(), platform::Vec3(1.0f));
    EXPECT_EQ(body.rescale->rightClavicle->LocalPosition(), platform::Vec3(0.1f, 1.4f, 0.0f));
  } else {
    EXPECT_EQ(warnings, 0);
    EXPECT_NEAR(body.root->LocalScale().x, c.bodyScale, 1e-5f);
  }
}

// Clamping comes before scaling: 90 is raised to 140 and gives about 0.856, 260 is lowered to 200
// and gives about 1.222. A missing or non-numeric value is not raised to the minimum but refused,
// and a missing shoulder width refuses the whole fitting although the hand span is usable.
INSTANTIATE_TEST_SUITE_P(
    Settings, StoredMeasurements,
    ::testing::Values(
        StoredCase{"Usable", R"({"PlayerHandsDistance": 180, "PlayerShoulderDistance": 40})", 180.0f * 1.1f / 180.0f},
        StoredCase{"RaisedToTheMinimum", R"({"PlayerHandsDistance": 90, "PlayerShoulderDistance": 40})", 140.0f * 1.1f / 180.0f},
        StoredCase{"LoweredToTheMaximum", R"({"PlayerHandsDistance": 260, "PlayerShoulderDistance": 40})", 200.0f * 1.1f / 180.0f},
        StoredCase{"Missing", R"({})", 0.0f},
        StoredCase{"ShouldersMissing", R"({"PlayerHandsDistance": 180})", 0.0f},
        StoredCase{"NotANumber", R"({"PlayerHandsDistance": "wide", "PlayerShoulderDistance": 40})", 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AvatarScene, StoredMeasurementsOfZeroOrBelowLeaveTheBodyAsItIsWhenTheBoundsLetThemThrough) {
  for (const char* value : {"0", "-25"}) {
    SCOPED_TRACE(value);
    testing_support::TempFolder dataFolder;
    dataFolder.Write("settings.json", std::string(R"({"PlayerHandsDistance": )") + value + R"(, "PlayerShoulderDistance": 40})");
    platform::Paths::SetDataFolder(dataFolder.Path());
    platform::Settings::Reload();
    Body body = MakeBody(scene, [](RescaleVR& r) {
      r.getPlayerMeasurementsFromStoredSettings = true;
      // A lower bound of -100 lets both 0 and -25 pass the clamp unchanged, so it is the check
      // after the clamp that has to refuse them.
      r.minPlayerHandsDist = -100.0f;
      r.maxPlayerHandsDist = 200.0f;
      r.maxPlayerShouldersDist = 50.0f;
    });
    log.Clear();
    engine.Step();
    EXPECT_EQ(body.root->LocalScale(), platform::Vec3(1.0f));
    // Counts every line logged in the frame, not just warnings, so the refusal must be the one
    // thing reported.
    EXPECT_EQ(log.Lines().size(), 1u);
    EXPECT_TRUE(log.ContainsFragment("PlayerHandsDistance comes to")) << log.Lines()[0].text;
    // Removes this round's body and runs a frame, so that it is gone before the next value is
    // tried.
    platform::Destroy(body.root);
    engine.Step();
  }
  platform::Settings::Reload();
}

// ---------------------------------------------------------------------------------------------
// The chosen avatar's miniature.

TEST_F(AvatarScene, TheMiniatureWaitsUntilOneButtonIsLeftThenSlidesToTheMiddleAndTposes) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  platform::Node& shelf = scene.CreateRoot("Miniatures");
  auto controller = std::make_shared<platform::AnimatorController>();
  platform::AnimatorLayer base;
  base.name = "Base";
  // The states carry no clip; the test needs only their names.
  base.states = {{"Idle", nullptr}, {"T_pose", nullptr}};
  controller->layers = {base};
  std::vector<platform::Node*> miniatures;
  for (float x : {-0.4f, 0.6f}) {
    platform::Node& button = shelf.CreateChild("Miniature");
    button.SetPosition({x, 1.0f, 1.2f});
    // Both buttons carry the same id, so the id cannot tell which miniature was chosen; what
    // matters below is which one remains.
    button.AddComponent<quillfern::velmora::AvatarButton>().id = "jun";
    auto& body = button.CreateChild("Body").AddComponent<platform::Animator>();
    body.SetController(controller);
    miniatures.push_back(&button);
  }
  auto& tpose = shelf.AddComponent<quillfern::velmora::AvatarTpose>();
  engine.RunFor(0.5);
  manager->SelectAvatar(*miniatures[1]->GetComponent<quillfern::velmora::AvatarButton>());
  engine.RunFor(1.0);
  EXPECT_EQ(tpose.miniature.Get(), nullptr) << "two buttons are still there";

  platform::Destroy(miniatures[0]);
  engine.RunFor(0.1);
  ASSERT_EQ(tpose.miniature.Get(), miniatures[1]);
  EXPECT_EQ(tpose.miniatureStartingPos, platform::Vec3(0.6f, 1.0f, 1.2f));
  // Some 0.8 s after the other button went, the slide from 0.6 to 0 must be under way: the bounds
  // are a quarter and three quarters of the distance. The body is still idle, since the pose waits
  // for the end of the slide.
  engine.RunFor(0.7);
  const float x = miniatures[1]->Position().x;
  EXPECT_GT(x, 0.15f);
  EXPECT_LT(x, 0.45f);
  // Compared exactly, because the slide may change x but must not touch the height.
  EXPECT_EQ(miniatures[1]->Position().y, 1.0f);
  auto* body = miniatures[1]->Find("Body")->GetComponent<platform::Animator>();
  EXPECT_EQ(body->CurrentStateName(), "Idle");
  engine.RunFor(1.0);
  EXPECT_LT(std::abs(miniatures[1]->Position().x), 0.6f * 0.02f) << "at most a frame short of the middle";
  EXPECT_EQ(body->CurrentStateName(), "T_pose");
}

// ---------------------------------------------------------------------------------------------
// The tutorial's spheres.

TEST_F(AvatarScene, ATouchedSphereBurstsAtItsPlaceBelowItsGrandparentAndClicksWithTheBallSound) {
  // Made before the ball comes alive, because the ball takes its click sound from this library.
  auto& library = scene.CreateRoot("Services").AddComponent<quillfern::velmora::VelmoraAudioLibrary>();
  library.ballInteraction = platform::AudioClip::Create("ball", 2205, 1, 22050);
  platform::Node& holder = scene.CreateRoot("Spheres");
  platform::Node& group = holder.CreateChild("Group");
  platform::Node& ballNode = group.CreateChild("Ball");
  ballNode.SetPosition({0.2f, 1.1f, 0.9f});
  // Inactive until the burst template is assigned, so the ball starts with its fields complete.
  ballNode.SetActive(false);
  auto& ball = ballNode.AddComponent<quillfern::velmora::VelmoraVRCalibrationBall>();
  platform::ContentErrors errors;
  ball.particleSystemTemplate = content->LoadTemplate(kJunButton, errors);  // any template stands for the burst
  ballNode.SetActive(true);
  engine.Step();
  EXPECT_EQ(ball.clip, library.ballInteraction);
  int clicks = 0;
  ball.onClick.Add([&] { ++clicks; });
  // Calls the handler directly; no hand or collider takes part in the test.
  ball.Clicked();
  EXPECT_EQ(clicks, 1);
  // The burst carries the name of the template's root. The path has no "Group/" in front, so the
  // node must hang directly below the holder, outside the group that contains the ball.
  platform::Node* burst = holder.Find("Choose Jun");
  ASSERT_NE(burst, nullptr) << "made below the ball's grandparent";
  EXPECT_LT(glm::length(burst->Position() - ballNode.Position()), 1e-5f);
}

}  // namespace
}  // namespace avatars_test
