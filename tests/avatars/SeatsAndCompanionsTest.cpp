// Seats bind the active avatar's body to a chair through its solver, the chair variant follows the
// avatar's name, and the small companions follow the avatar: renderers toggled with it, a portrait,
// a node riding on its head, a child held in place, its own head left out of a view from inside it.
#include <gtest/gtest.h>

#include "avatars/AvatarHeadTracking.h"
#include "avatars/AvatarScene.h"
#include "avatars/AvatarSeat.h"
#include "avatars/FirstPersonHead.h"
#include "avatars/KeepChildInPlace.h"
#include "avatars/ToggleAvatar.h"
#include "avatars/ToggleAvatarSeat.h"
#include "avatars/ToggleWithAvatar.h"
#include "avatars/UpdateAvatarMugshot.h"
#include "platform/camera/Camera.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/ui/Image.h"

namespace avatars_test {
namespace {

using quillfern::velmora::Avatar;
using quillfern::velmora::AvatarSeat;

// A chair in front of the table: targets for the seated body, each at its own place.
struct Chair {
  // Inactive when MakeChair returns it, so a test can still change the seat before switching the
  // chair on.
  platform::Node* node = nullptr;
  AvatarSeat* seat = nullptr;
};

// Leaving out a hand leaves that reference on the seat unset, which is how the tests get chairs
// with one hand target or none.
Chair MakeChair(platform::Scene& scene, const std::string& name, bool withLeftHand = true, bool withRightHand = true) {
  platform::Node& node = scene.CreateRoot(name);
  node.SetActive(false);
  auto target = [&](const char* part, platform::Vec3 at) {
    platform::Node& n = node.CreateChild(part);
    // Set in world space; the chair's root is left where it was created, so chairs made in the
    // same scene share the same target places.
    n.SetPosition(at);
    return &n;
  };
  auto& seat = node.AddComponent<AvatarSeat>();
  seat.pelvisTarget = target("Pelvis", {0.0f, 0.55f, -0.05f});
  seat.leftLegTarget = target("Left Foot", {-0.11f, 0.08f, 0.4f});
  seat.rightLegTarget = target("Right Foot", {0.11f, 0.08f, 0.4f});
  seat.chestGoal = target("Chest Goal", {0.0f, 1.0f, 2.0f});
  if (withLeftHand) seat.leftHandTarget = target("Left Hand", {-0.17f, 0.77f, 0.4f});
  if (withRightHand) seat.rightHandTarget = target("Right Hand", {0.17f, 0.77f, 0.4f});
  seat.leftElbowGoal = target("Left Elbow", {-0.45f, 0.85f, -0.1f});
  seat.rightElbowGoal = target("Right Elbow", {0.45f, 0.85f, -0.1f});
  return {&node, &seat};
}

// One chair's hand targets and whether the arms should be bound: `armsLocked` is true just for the
// row where both `left` and `right` are.
struct HandsCase {
  const char* name;
  bool left, right;
  bool armsLocked;
};

class SeatHands : public AvatarScene, public ::testing::WithParamInterface<HandsCase> {};

TEST_P(SeatHands, BindsPelvisLegsAndChestAndTheHandsOnlyWhenTheChairHasBoth) {
  const HandsCase& c = GetParam();
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  Chair chair = MakeChair(scene, "Chair", c.left, c.right);
  // The arms as the tracked controllers hold them before the avatar sits.
  platform::Node& controller = scene.CreateRoot("Left Controller");
  // Gives the left arm a target and an unusual weight before the avatar sits, so the cases that
  // must leave the arms alone have something recognisable to keep.
  jun.ik->leftArmTarget = &controller;
  jun.ik->leftArmBendGoalWeight = 0.25f;
  chair.seat->lockHands = false;  // the seat locks them on its first frame, whatever was authored
  chair.node->SetActive(true);
  engine.RunFor(0.2);
  // Set although no avatar is there yet: the locking does not depend on finding a body.
  EXPECT_TRUE(chair.seat->lockHands);
  EXPECT_EQ(chair.seat->avatarIk.Get(), nullptr) << "no avatar yet: the seat waits";

  manager->SelectAvatar(Button("jun"));
  // The seat was switched on long before the choice, so it must keep looking and bind within one
  // frame of an avatar becoming active.
  engine.Step();
  platform::FullBodyIK& ik = *jun.ik;
  EXPECT_EQ(chair.seat->avatarIk.Get(), &ik);
  EXPECT_EQ(ik.pelvisTarget, chair.seat->pelvisTarget);
  EXPECT_EQ(ik.leftLegTarget, chair.seat->leftLegTarget);
  EXPECT_EQ(ik.rightLegTarget, chair.seat->rightLegTarget);
  EXPECT_EQ(ik.chestGoal, chair.seat->chestGoal);
  if (c.armsLocked) {
    EXPECT_EQ(ik.leftArmTarget, chair.seat->leftHandTarget);
    EXPECT_EQ(ik.rightArmTarget, chair.seat->rightHandTarget);
    EXPECT_EQ(ik.leftArmBendGoal, chair.seat->leftElbowGoal);
    EXPECT_EQ(ik.rightArmBendGoal, chair.seat->rightElbowGoal);
    EXPECT_EQ(ik.leftArmBendGoalWeight, 1.0f);
    EXPECT_EQ(ik.rightArmBendGoalWeight, 1.0f);
    // Binding changes only what the solver aims at; a further frame lets it move the hand there.
    engine.Step();
    EXPECT_LT(glm::length(ik.leftHand->Position() - chair.seat->leftHandTarget->Position()), 0.01f) << "hands on the table";
  } else {
    // With a left target alone the left arm is not bound either: the seat takes both arms or
    // neither, and the controller keeps its place and weight.
    EXPECT_EQ(ik.leftArmTarget.Get(), &controller);
    EXPECT_EQ(ik.leftArmBendGoalWeight, 0.25f);
  }
  engine.Step();
  platform::Node* hips = jun.GetNode().GetComponent<platform::Humanoid>()->Bone(platform::HumanBone::Hips);
  EXPECT_LT(glm::length(hips->Position() - chair.seat->pelvisTarget->Position()), 0.01f);
}

// The row with one hand tells "both are needed" apart from "each arm follows its own target".
INSTANTIATE_TEST_SUITE_P(Chairs, SeatHands,
                         ::testing::Values(HandsCase{"BothHands", true, true, true},
                                           HandsCase{"LeftHandOnly", true, false, false},
                                           HandsCase{"NoHands", false, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AvatarScene, LeavingTheChairGivesTheArmsBackTheirTargetsAndWeight) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  manager->SelectAvatar(Button("jun"));
  platform::Node& left = scene.CreateRoot("Left Controller");
  platform::Node& right = scene.CreateRoot("Right Controller");
  jun.ik->leftArmTarget = &left;
  jun.ik->rightArmTarget = &right;
  // Set on the left arm alone, yet the checks after leaving expect 0.3 on both arms.
  jun.ik->leftArmBendGoalWeight = 0.3f;
  Chair chair = MakeChair(scene, "Chair");
  chair.node->SetActive(true);
  engine.Step();
  // Makes sure the seat really took the arms over; otherwise the checks after leaving would pass
  // without anything having been given back.
  ASSERT_EQ(jun.ik->leftArmTarget, chair.seat->leftHandTarget);

  chair.node->SetActive(false);
  // Read with no frame in between, so the arms must be handed back during the deactivation itself.
  EXPECT_EQ(jun.ik->leftArmTarget.Get(), &left);
  EXPECT_EQ(jun.ik->rightArmTarget.Get(), &right);
  EXPECT_EQ(jun.ik->leftArmBendGoalWeight, 0.3f);
  EXPECT_EQ(jun.ik->rightArmBendGoalWeight, 0.3f);
  // The pelvis target goes on pointing at the chair that was left, until something else sets it.
  EXPECT_EQ(jun.ik->pelvisTarget, chair.seat->pelvisTarget) << "the lower body is not given back";

  // Sitting twice on the same chair saves the chair's own hands as the ones to give back.
  chair.node->SetActive(true);
  chair.seat->Sit();
  engine.Step();
  chair.seat->Sit();
  engine.Step();
  EXPECT_EQ(chair.seat->previousLeftHandTarget, chair.seat->leftHandTarget);
  chair.node->SetActive(false);
  EXPECT_EQ(jun.ik->leftArmTarget, chair.seat->leftHandTarget);
}

// An avatar name and whether the chair made for Jun should serve it.
struct ChairVariantCase {
  const char* avatarName;
  bool fitsJun;
};

class ChairVariant : public AvatarScene, public ::testing::WithParamInterface<ChairVariantCase> {};

TEST_P(ChairVariant, TheChairFittedToJunServesEveryNameHoldingJun) {
  const ChairVariantCase& c = GetParam();
  Avatar& avatar = AddAvatar(c.avatarName);
  MakeManager({&avatar});
  // The button's id is the same in every row, so the avatar's name is the one thing that varies.
  manager->SelectAvatar(Button("jun"));
  Chair jun = MakeChair(scene, "Jun Chair"), ottilie = MakeChair(scene, "Ottilie Chair");
  // Both chairs start active, so the unfitting one has to be switched off and not merely left
  // alone.
  jun.node->SetActive(true);
  ottilie.node->SetActive(true);
  platform::Node& holder = scene.CreateRoot("Recording Step");
  // The seats are assigned while the holder is inactive; the choice between them is made as the
  // holder is activated, and is checked without a frame in between.
  holder.SetActive(false);
  auto& variants = holder.AddComponent<ToggleAvatarSeat>();
  variants.JunSeat = jun.seat;
  variants.OttilieSeat = ottilie.seat;
  holder.SetActive(true);
  EXPECT_TRUE(log.Contains("ToggleAvatarSeat awake"));
  EXPECT_EQ(jun.node->ActiveSelf(), c.fitsJun);
  EXPECT_EQ(ottilie.node->ActiveSelf(), !c.fitsJun);

  // Passed on to the fitting seat, after which the solver must hold that seat's targets.
  variants.Sit();
  engine.Step();
  AvatarSeat* fitting = c.fitsJun ? jun.seat : ottilie.seat;
  EXPECT_EQ(avatar.ik->pelvisTarget, fitting->pelvisTarget);
}

// The name only has to contain "Jun", at the start, in the middle or at the end. Case counts:
// "jun" gets the other chair.
INSTANTIATE_TEST_SUITE_P(Names, ChairVariant,
                         ::testing::Values(ChairVariantCase{"Jun", true}, ChairVariantCase{"Avatar Jun (2)", true},
                                           ChairVariantCase{"MiniJun", true}, ChairVariantCase{"jun", false},
                                           ChairVariantCase{"Ottilie", false}));

TEST_F(AvatarScene, ToggledRenderersFollowTheAvatarOrWithInvertItsAbsence) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  manager->SelectAvatar(Button("jun"));
  for (bool invert : {false, true}) {
    SCOPED_TRACE(invert ? "inverted" : "plain");
    platform::Node& node = scene.CreateRoot("Mirror Frame");
    auto& frame = node.AddComponent<platform::MeshRenderer>();
    auto& toggle = node.AddComponent<quillfern::velmora::ToggleWithAvatar>();
    toggle.renderers = {&frame};
    toggle.invert = invert;
    // The avatar is visible here, but the renderers must start as if it were hidden: off in the
    // plain round, on in the inverted one.
    toggle.startDisabled = true;
    engine.Step();
    EXPECT_EQ(frame.Enabled(), invert) << "started as for a hidden avatar";
    // Goes through shown, hidden and shown again, so both directions of the change are covered
    // from the forced starting state.
    for (bool show : {true, false, true}) {
      manager->ToggleAvatarVisibility(show);
      // The frame is on when exactly one of the two flags is set: a shown avatar with invert gives
      // off, a hidden one with invert gives on.
      EXPECT_EQ(frame.Enabled(), show != invert);
    }
    // The extra frame lets the destruction take effect, so the toggle's subscription is gone
    // before the next round and before the final count.
    platform::Destroy(&node);
    engine.Step();
  }
  manager->ToggleAvatarVisibility(false);  // nobody listens any more
  EXPECT_EQ(manager->OnAvatarVisibilityToggled.Count(), 0u);
}

TEST_F(AvatarScene, AStepsToggleShowsOrHidesTheAvatarOnItsFirstFrame) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  manager->SelectAvatar(Button("jun"));
  // Hiding comes first, since the selected avatar starts out visible. The first round's node is
  // still in the scene during the second, so a toggle that went on acting after its first frame
  // would work against the later one.
  for (bool show : {false, true}) {
    auto& toggle = scene.CreateRoot("Step").AddComponent<quillfern::velmora::ToggleAvatar>();
    toggle.show = show;
    engine.Step();
    EXPECT_EQ(jun.GetNode().ActiveSelf(), show);
  }
}

TEST_F(AvatarScene, ThePortraitPanelShowsTheActiveAvatarsMugshot) {
  Avatar& jun = AddAvatar("Jun");
  jun.mugshot = "avatars/jun-mugshot.png";
  MakeManager({&jun});
  // Makes a fresh panel for each check, because the portrait is tested as of the panel's first
  // frame. Its image starts hidden, so the panel itself has to switch it on.
  auto makePanel = [&] {
    platform::Node& panel = scene.CreateRoot("Portrait");
    auto& image = panel.CreateChild("Image").AddComponent<platform::Image>();
    image.GetNode().SetActive(false);
    panel.AddComponent<quillfern::velmora::UpdateAvatarMugshot>().nonVRImage = &image;
    engine.Step();
    return &image;
  };
  platform::Image* before = makePanel();
  EXPECT_FALSE(before->GetNode().ActiveSelf()) << "no avatar yet";
  manager->SelectAvatar(Button("jun"));
  platform::Image* after = makePanel();
  EXPECT_TRUE(after->GetNode().ActiveSelf());
  EXPECT_EQ(after->sprite, "avatars/jun-mugshot.png");
}

TEST_F(AvatarScene, AHeadFollowerRidesOnTheActiveAvatarsHeadBone) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  auto& follower = scene.CreateRoot("Eye Panel").AddComponent<quillfern::velmora::AvatarHeadTracking>();
  follower.offset = {0.0f, 0.1f, 0.3f};
  engine.Step();
  // An exact comparison: without an avatar not even the offset may be applied.
  EXPECT_EQ(follower.GetNode().Position(), platform::Vec3(0.0f)) << "no avatar: it stays";
  manager->SelectAvatar(Button("jun"));
  engine.Step();  // the solver is found
  head->SetPosition({0.1f, 1.2f, 0.0f});
  // Two frames, so that the result does not depend on whether the follower or the solver runs
  // first within a frame.
  engine.Step();
  engine.Step();
  // The offset is added along the world's axes, as a plain sum with the head bone's position.
  EXPECT_LT(glm::length(follower.GetNode().Position() - (jun.ik->head->Position() + follower.offset)), 0.02f);
}

TEST_F(AvatarScene, AChildHeldInPlaceStaysWhileItsParentTakesTheMotion) {
  platform::Node& parent = scene.CreateRoot("Parent");
  platform::Node& mover = parent.CreateChild("Mover");
  platform::Node& child = mover.CreateChild("Child");
  child.SetLocalPosition({0.0f, 0.5f, 0.0f});
  auto& keep = parent.AddComponent<quillfern::velmora::KeepChildInPlace>();
  keep.childTransform = &child;
  // The first frame lets the component take the child's place as the one to hold, so it has to run
  // before the mover is shifted.
  engine.Step();
  const platform::Vec3 start = child.Position();
  // Without correction the child would be carried along by (0.3, -0.2, 0.1). The parent has to
  // move by the opposite amount, and the child then ends where it began.
  mover.SetLocalPosition({0.3f, -0.2f, 0.1f});
  engine.Step();
  EXPECT_LT(glm::length(child.Position() - start), 1e-5f);
  EXPECT_LT(glm::length(parent.Position() - platform::Vec3(-0.3f, 0.2f, -0.1f)), 1e-5f);

  auto& idle = scene.CreateRoot("Lonely").AddComponent<quillfern::velmora::KeepChildInPlace>();
  // A reference that turns false once the component is destroyed, so it can still be tested when
  // `idle` must no longer be used.
  platform::Ref<platform::Component> ref(&idle);
  engine.Step();
  EXPECT_FALSE(ref) << "without a child it removes itself";
}

TEST_F(AvatarScene, TheAvatarsOwnHeadIsLeftOutOnlyWhileTheCameraIsInsideIt) {
  Avatar& jun = AddAvatar("Jun");
  jun.GetNode().AddComponent<quillfern::velmora::FirstPersonHead>();
  MakeManager({&jun});
  platform::Node& eye = scene.CreateRoot("Main Camera");
  // The tag is set along with the camera component, so that this node is found as the main camera.
  eye.SetTag("MainCamera");
  eye.AddComponent<platform::Camera>();
  manager->SelectAvatar(Button("jun"));
  auto* first = jun.GetNode().GetComponent<quillfern::velmora::FirstPersonHead>();
  std::vector<platform::SkinnedMeshRenderer*> meshes;
  jun.GetNode().GetComponentsInChildren(meshes);
  ASSERT_FALSE(meshes.empty());
  // Outside, inside and outside again: the third place shows that the head comes back when the
  // camera leaves it.
  for (platform::Vec3 at : {platform::Vec3(0.0f, 1.2f, 3.0f), platform::Vec3(0.0f, 1.21f, -0.05f), platform::Vec3(0.0f, 1.2f, 3.0f)}) {
    eye.SetPosition(at);
    engine.Step();
    engine.Step();
    // Worked out from the solved head bone and the component's own radius, so the expectation
    // follows the pose the solver reached and does not rest on a fixed head position.
    const bool inside = glm::length(at - jun.ik->head->Position()) < first->radius;
    EXPECT_EQ(first->HeadHidden(), inside) << at.z;
    // Every skinned mesh of the avatar must leave out the head bone while the camera is inside,
    // and none may keep a hidden bone afterwards.
    for (auto* mesh : meshes) EXPECT_EQ(mesh->hiddenBone.Get(), inside ? jun.ik->head.Get() : nullptr);
  }
}

}  // namespace
}  // namespace avatars_test
