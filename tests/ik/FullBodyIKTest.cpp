// The full-body solver on a shipped person: targets in reach are met within a millimetre,
// targets out of reach are approached with a straight limb, bend goals decide where the elbows
// point, a seated pose holds, and the solve happens after the late frame ticks, before drawing.
#include <gtest/gtest.h>

#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/ShippedPerson.h"

using namespace platform;

namespace {

// Each test gives the solver target nodes, steps the whole engine and then measures where the
// bones are in the world. The fixture supplies the engine, the scene, the person and the solver,
// and Target places the nodes to reach for. A pose is current only after a step, so positions must
// be read again after every change of target. Cases in a loop share one body, which means that
// each starts from the pose the last one left. Lengths are in metres, and this tolerance applies
// to nearly all of them.
constexpr float kMillimetre = 0.001f;

struct Solver : testing_support::ShippedPersonTest {
  Vec3 At(HumanBone bone) const { return humanoid->Bone(bone)->Position(); }
  // Distance of `p` from the line through a and b.
  static float FromLine(Vec3 p, Vec3 a, Vec3 b) {
    // Takes away the part of p - a that runs along the line and measures what is left. For a at
    // the origin, b at (2, 0, 0) and p at (1, 1, 0), the part along is (1, 0, 0) and the distance
    // is 1. The line has no ends, so a point behind a also counts as on it, and a and b must
    // differ for the direction to exist.
    const Vec3 d = glm::normalize(b - a);
    return glm::length((p - a) - d * glm::dot(p - a, d));
  }
};

}  // namespace

TEST_F(Solver, HandsAndFeetReachTargetsInReachWithinAMillimetre) {
  struct Case {
    HumanBone end;
    Vec3 at;
    Vec3 euler;
  };
  // Each limb is asked for a rotation as well as a place, so the wrist or ankle has to turn
  // without moving the end off its target.
  const Case cases[] = {
      {HumanBone::LeftHand, {-0.25f, 1.1f, 0.35f}, {0, 0, 0}},
      {HumanBone::LeftHand, {-0.1f, 1.0f, 0.25f}, {10, -30, 80}},
      {HumanBone::LeftHand, {-0.45f, 1.35f, 0.1f}, {-40, 0, 20}},
      {HumanBone::RightHand, {0.2f, 1.05f, 0.4f}, {0, 45, -90}},
      {HumanBone::RightHand, {0.05f, 1.25f, 0.3f}, {5, 5, 5}},
      {HumanBone::LeftFoot, {-0.1f, 0.25f, 0.25f}, {0, 0, 0}},
      {HumanBone::RightFoot, {0.15f, 0.3f, 0.1f}, {-20, 10, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(Humanoid::BoneName(c.end)) + " at " + std::to_string(c.at.x) + "," + std::to_string(c.at.y) +
                 "," + std::to_string(c.at.z));
    Node& target = Target("Target", c.at, math::Euler(c.euler));
    // All four targets are assigned in every case, with null for the limbs not under test, so no
    // limb keeps the target of an earlier case.
    ik->leftArmTarget = c.end == HumanBone::LeftHand ? &target : nullptr;
    ik->rightArmTarget = c.end == HumanBone::RightHand ? &target : nullptr;
    ik->leftLegTarget = c.end == HumanBone::LeftFoot ? &target : nullptr;
    ik->rightLegTarget = c.end == HumanBone::RightFoot ? &target : nullptr;
    // A single step has to be enough: the solver may not close in on the target over several
    // frames.
    engine.Step();
    EXPECT_LT(glm::length(At(c.end) - c.at), kMillimetre);
    EXPECT_LT(math::Angle(humanoid->Bone(c.end)->Rotation(), target.Rotation()), 0.1f);
    Destroy(&target);
    // This frame runs while the solver's field still refers to the destroyed target, so a target
    // that vanishes between frames is covered too.
    engine.Step();
  }
}

TEST_F(Solver, TargetOutOfReachIsApproachedWithAStraightLimb) {
  struct Case {
    HumanBone upper, middle, end;
    Vec3 at;
  };
  const Case cases[] = {{HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand, {-0.3f, 1.5f, 2.0f}},
                        {HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand, {2.0f, 0.6f, 0.0f}},
                        {HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot, {-0.4f, -0.5f, 0.6f}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Humanoid::BoneName(c.end));
    Node& target = Target("Far", c.at);
    ik->leftArmTarget = c.end == HumanBone::LeftHand ? &target : nullptr;
    ik->rightArmTarget = c.end == HumanBone::RightHand ? &target : nullptr;
    ik->leftLegTarget = c.end == HumanBone::LeftFoot ? &target : nullptr;
    engine.Step();
    const Vec3 a = At(c.upper), m = At(c.middle), e = At(c.end);
    // The offsets of the middle and end bones from their parents are the lengths of the two limb
    // segments. Turning the joints does not change them, so the sum is the limb's full reach in
    // any pose.
    const float length = glm::length(humanoid->Bone(c.middle)->LocalPosition()) + glm::length(humanoid->Bone(c.end)->LocalPosition());
    EXPECT_NEAR(glm::length(e - a), length, kMillimetre);  // fully stretched
    EXPECT_LT(FromLine(m, a, e), kMillimetre);              // straight
    EXPECT_LT(FromLine(e, a, c.at), kMillimetre);           // pointing at the target
    // The line checks would also pass for a limb stretched directly away from the target; the sign
    // of this product rules that out.
    EXPECT_GT(glm::dot(e - a, c.at - a), 0.0f);
    Destroy(&target);
    engine.Step();
  }
}

TEST_F(Solver, ElbowPointsTowardItsBendGoalByTheGoalsWeight) {
  Node& hand = Target("Hand", {-0.2f, 1.1f, 0.4f});
  ik->leftArmTarget = &hand;
  // The goals lie to the left, below, across the body and above, so the elbow has to swing round
  // the shoulder-hand line while the hand stays where it is.
  const Vec3 goals[] = {{-1.0f, 1.2f, 0.0f}, {-0.2f, 0.2f, 0.1f}, {0.5f, 1.3f, 0.2f}, {-0.3f, 2.2f, 0.3f}};
  for (const Vec3& at : goals) {
    SCOPED_TRACE(std::to_string(at.x) + "," + std::to_string(at.y) + "," + std::to_string(at.z));
    Node& goal = Target("Elbow goal", at);
    ik->leftArmBendGoal = &goal;
    // Set again in each round, because the round before ends with the weight at zero.
    ik->leftArmBendGoalWeight = 1.0f;
    engine.Step();
    const Vec3 a = At(HumanBone::LeftUpperArm), elbow = At(HumanBone::LeftLowerArm), h = At(HumanBone::LeftHand);
    EXPECT_LT(glm::length(h - hand.Position()), kMillimetre);
    // In the plane of shoulder, hand and goal, on the goal's side of the shoulder-hand line.
    const Vec3 normal = glm::normalize(glm::cross(h - a, at - a));
    // The normal has length one, so this product is the elbow's distance from the plane.
    EXPECT_LT(std::abs(glm::dot(elbow - a, normal)), kMillimetre);
    const Vec3 axis = glm::normalize(h - a);
    // Removes the part along the shoulder-hand line and keeps only the sideways direction. An
    // elbow bent exactly away from the goal would still lie in the plane, but its product with the
    // goal's direction would be negative.
    auto offLine = [&](Vec3 p) { return (p - a) - axis * glm::dot(p - a, axis); };
    EXPECT_GT(glm::dot(offLine(elbow), offLine(at)), 0.0f);
    // Without weight the goal is ignored: the elbow goes down and back as it naturally does.
    ik->leftArmBendGoalWeight = 0.0f;
    engine.Step();
    const Vec3 natural = At(HumanBone::LeftLowerArm);
    // Halfway between shoulder and hand is the height of a straight arm's middle, so a lower elbow
    // means that the arm hangs in its bend.
    EXPECT_LT(natural.y, (At(HumanBone::LeftUpperArm).y + At(HumanBone::LeftHand).y) * 0.5f);
    Destroy(&goal);
  }
}

TEST_F(Solver, SeatedPoseHoldsPelvisFeetAndHeadFrameAfterFrame) {
  Node& pelvis = Target("Seat", {0.0f, 0.56f, 0.0f});
  Node& left = Target("Left foot", {-0.1f, 0.08f, 0.45f});
  Node& right = Target("Right foot", {0.1f, 0.08f, 0.45f});
  Node& headAt = Target("Head", {0.0f, 1.2f, 0.06f}, math::Euler(10, -20, 0));
  // The chest is not expected to arrive at this goal. It pulls forward during the whole test, and
  // the pelvis, feet and head must stay on their targets in spite of it.
  Node& chest = Target("Table", {0.0f, 0.9f, 1.0f});
  ik->pelvisTarget = &pelvis;
  ik->leftLegTarget = &left;
  ik->rightLegTarget = &right;
  ik->headTarget = &headAt;
  ik->chestGoal = &chest;
  // Many frames are run because a small error carried from one solve into the next would add up.
  // The asserts stop at the first bad frame and print its number.
  for (int frame = 0; frame < 100; ++frame) {
    engine.Step();
    ASSERT_LT(glm::length(At(HumanBone::Hips) - pelvis.Position()), kMillimetre) << frame;
    ASSERT_LT(glm::length(At(HumanBone::LeftFoot) - left.Position()), kMillimetre) << frame;
    ASSERT_LT(glm::length(At(HumanBone::RightFoot) - right.Position()), kMillimetre) << frame;
    ASSERT_LT(glm::length(At(HumanBone::Head) - headAt.Position()), kMillimetre) << frame;
    ASSERT_LT(math::Angle(humanoid->Bone(HumanBone::Head)->Rotation(), headAt.Rotation()), 0.1f) << frame;
  }
  // Seated: the knees are forward of the hips, at about the seat's height.
  for (HumanBone knee : {HumanBone::LeftLowerLeg, HumanBone::RightLowerLeg}) {
    // The height check keeps the legs from meeting the feet with the knees dropped toward the
    // floor; the seat is at 0.56.
    EXPECT_GT(At(knee).z, At(HumanBone::Hips).z + 0.2f);
    EXPECT_GT(At(knee).y, 0.35f);
  }
}

TEST_F(Solver, HeadMeetsATargetNearTheSpinesFullStretchAndLeansStraightTowardOneBeyond) {
  // A nearly straight spine is where joint-by-joint reaching creeps toward its target.
  Node& pelvis = Target("Seat", {0.0f, 0.55f, 0.0f});
  ik->pelvisTarget = &pelvis;
  // The pelvis has to be on its seat before the spine's base is read, since every head target
  // below is placed from that point.
  engine.Step();
  const Vec3 spine = At(HumanBone::Spine);
  // The chain is measured from the spine bone, so that bone's own offset from the hips is left
  // out. The sum is the farthest the head can get from the spine's base.
  const float length = glm::length(humanoid->Bone(HumanBone::Chest)->LocalPosition()) +
                       glm::length(humanoid->Bone(HumanBone::Neck)->LocalPosition()) +
                       glm::length(humanoid->Bone(HumanBone::Head)->LocalPosition());
  struct Case {
    Vec3 direction;
    float stretch;  // of the spine's length
  };
  // Directions are normalised later, so only the second number sets the distance: with a spine of
  // 0.5 m, 0.995 leaves 2.5 mm of slack and 1.2 puts the target 0.1 m out of reach.
  const Case cases[] = {{{0, 1, 0.1f}, 0.995f}, {{0, 1, 0.4f}, 0.99f}, {{0.3f, 1, 0.2f}, 0.999f}, {{0, 1, -0.2f}, 0.9f},
                        {{0, 1, 0.3f}, 1.2f}, {{-0.5f, 1, 0}, 1.05f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.direction.x) + "," + std::to_string(c.direction.z) + " at " + std::to_string(c.stretch));
    Node& head = Target("Head", spine + glm::normalize(c.direction) * length * c.stretch);
    ik->headTarget = &head;
    engine.Step();
    if (c.stretch <= 1.0f) {
      EXPECT_LT(glm::length(At(HumanBone::Head) - head.Position()), kMillimetre);
    } else {
      // Beyond reach, the head has to stop at full length and the chest and neck have to lie on
      // the line to the target, so the spine neither stretches nor stays curved.
      EXPECT_NEAR(glm::length(At(HumanBone::Head) - spine), length, kMillimetre);
      for (HumanBone bone : {HumanBone::Chest, HumanBone::Neck, HumanBone::Head})
        EXPECT_LT(FromLine(At(bone), spine, head.Position()), kMillimetre) << Humanoid::BoneName(bone);
    }
    Destroy(&head);
  }
}

TEST_F(Solver, TargetsComeFromTheNamedChildrenOfASeat) {
  Node& seat = scene.CreateRoot("Seat Targets");
  // The seat has no right hand, right foot, right elbow goal or chest goal, so the missing names
  // are tried along with the present ones.
  for (const char* name : {"Head", "Pelvis", "Left Foot", "Left Hand", "Left Elbow Goal"}) seat.CreateChild(name);
  ik->rightArmTarget = &seat;  // cleared: the seat has no right hand
  // The weight goes only to an arm whose elbow goal exists: the left gets 0.7, and the right gets
  // 0 because there is nothing for it to bend toward.
  ik->TakeTargetsFrom(seat, 0.7f);
  EXPECT_EQ(ik->headTarget.Get(), seat.Find("Head"));
  EXPECT_EQ(ik->pelvisTarget.Get(), seat.Find("Pelvis"));
  EXPECT_EQ(ik->leftLegTarget.Get(), seat.Find("Left Foot"));
  EXPECT_EQ(ik->leftArmTarget.Get(), seat.Find("Left Hand"));
  EXPECT_EQ(ik->leftArmBendGoal.Get(), seat.Find("Left Elbow Goal"));
  EXPECT_EQ(ik->leftArmBendGoalWeight, 0.7f);
  EXPECT_EQ(ik->rightArmTarget.Get(), nullptr);
  EXPECT_EQ(ik->rightArmBendGoalWeight, 0.0f);
  EXPECT_EQ(ik->chestGoal.Get(), nullptr);
}

namespace {

// Moves a target in the late frame ticks; the drawing, later in the frame, sees where the hand is.
struct LateMover : Component {
  Ref<Node> target;
  Vec3 to{0.0f};
  // Writes the position again in every frame, so whatever place the target was created at is
  // overwritten. The target must be set before the first tick.
  void OnLateFrame() override { target->SetPosition(to); }
};
struct DrawWatcher : EngineSystem {
  Ref<Node> hand;
  Vec3 seen{0.0f};
  // Copies the position at the moment of drawing, so a pose made later in the frame would not show
  // up in seen.
  void Draw() override { seen = hand->Position(); }
};

}  // namespace

TEST_F(Solver, PosesAfterTheLateFrameTicksAndBeforeDrawing) {
  Node& target = Target("Hand", {-0.25f, 1.1f, 0.35f});
  ik->leftArmTarget = &target;
  auto& mover = scene.CreateRoot("Mover").AddComponent<LateMover>();
  mover.target = &target;
  mover.to = {-0.1f, 1.0f, 0.3f};
  DrawWatcher watcher;
  watcher.hand = humanoid->Bone(HumanBone::LeftHand);
  // The engine is given the address of a local object, so the watcher has to be removed again
  // before the test returns.
  engine.AddSystem(&watcher);
  engine.Step();  // the mover's first frame
  engine.Step();
  // The hand must be at the place the mover wrote and not at the one the target was created with.
  EXPECT_LT(glm::length(watcher.seen - mover.to), kMillimetre);
  // Disabled, the solver leaves the bones as they are.
  ik->SetEnabled(false);
  // Turned by hand after the solver is off, which gives a pose that a working solver would undo.
  humanoid->Bone(HumanBone::LeftUpperArm)->SetLocalRotation(math::Euler(0, 0, 40));
  const Vec3 left = At(HumanBone::LeftHand);
  // The target moves away as well, so a solver still at work would take the hand along within the
  // next three frames.
  mover.to = {-0.3f, 1.2f, 0.3f};
  engine.RunFrames(3);
  // Much tighter than a millimetre, because here nothing may touch the bones at all.
  EXPECT_LT(glm::length(watcher.seen - left), 1e-6f);
  engine.RemoveSystem(&watcher);
}
