// Nodes that follow other nodes and the camera.
#include <gtest/gtest.h>

#include "vr/FollowCamera.h"
#include "vr/FollowTransform.h"
#include "vr/SmoothFollowCamera.h"
#include "VrScene.h"

using namespace platform;
using quillfern::transform::FollowTransform;
using quillfern::transform::SmoothFollowCamera;
using quillfern::util::FollowCamera;

namespace {
// Places a follower and a target in a fresh scene, steps the engine and compares the follower's
// pose with one worked out by hand. The components read their settings while the engine steps, so
// the tests fill in the fields between AddComponent and the first step. Exact followers are
// checked right after a step, while the smoothed one gets simulated seconds to settle.
struct FollowTest : ::testing::Test, vr_test::VrScene {
  Node& target = scene.CreateRoot("Target");
  Node& follower = scene.CreateRoot("Follower");
  void MoveTarget() {
    target.SetPosition({3, 1, -2});
    target.SetRotation(math::Euler(0, 45, 10));
  }
};
bool Near(const Vec3& a, const Vec3& b) { return glm::length(a - b) < 1e-4f; }
}  // namespace

TEST_F(FollowTest, WithoutOffsetItSitsOnItsTargetWithTheTargetsRotation) {
  follower.SetPosition({5, 5, 5});
  auto& follow = follower.AddComponent<FollowTransform>();
  follow.targetTransform = &target;
  follow.preserveOffset = false;
  // This step lets the component start while the target is still unmoved. Moving the target
  // afterwards shows that it is followed frame by frame and not just copied once.
  engine.Step();
  MoveTarget();
  engine.Step();
  EXPECT_TRUE(Near(follower.Position(), target.Position()));
  EXPECT_LT(math::Angle(follower.Rotation(), target.Rotation()), 0.01f);
}

TEST_F(FollowTest, PreservedOffsetKeepsWhereItStoodRelativeToTheTarget) {
  target.SetRotation(math::Euler(0, 30, 0));
  follower.SetPosition({0, 2, 1});
  follower.SetRotation(math::Euler(0, 50, 0));
  auto& follow = follower.AddComponent<FollowTransform>();
  follow.targetTransform = &target;
  engine.Step();
  // The offset is measured along world axes: the target is turned by 30 degrees, yet the stored
  // offset is the plain difference of the positions.
  EXPECT_TRUE(Near(follow.posOffset, {0, 2, 1}));
  EXPECT_LT(math::Angle(follower.Rotation(), math::Euler(0, 50, 0)), 0.01f) << "starting does not move it";
  target.SetPosition({1, 0, 0});
  target.SetRotation(math::Euler(0, 60, 0));
  engine.Step();
  // (1, 0, 0) + (0, 2, 1) = (1, 2, 1), so the target's turn does not swing the offset around it.
  // The rotation offset does carry over: 50 - 30 = 20 degrees at the start, then 60 + 20 = 80.
  EXPECT_TRUE(Near(follower.Position(), {1, 2, 1}));
  EXPECT_LT(math::Angle(follower.Rotation(), math::Euler(0, 80, 0)), 0.01f);
}

TEST_F(FollowTest, FollowCameraKeepsItsOffsetWithoutTurning) {
  follower.SetRotation(math::Euler(0, 10, 0));
  follower.AddComponent<FollowCamera>().offset = {0, -0.5f, 1};
  rig.SetPosition({2, 0, 0});
  cameraNode.SetLocalPosition({0, 1.6f, 0});
  cameraNode.SetLocalRotation(math::Euler(0, 90, 0));
  engine.Step();
  // The camera stands at (2, 1.6, 0), rig plus local position, and adding (0, -0.5, 1) gives (2,
  // 1.1, 1). Its 90 degree turn must change neither the offset nor the follower's rotation.
  EXPECT_TRUE(Near(follower.Position(), {2, 1.1f, 1}));
  EXPECT_LT(math::Angle(follower.Rotation(), math::Euler(0, 10, 0)), 0.01f);
}

class TopDownClamp : public FollowTest, public ::testing::WithParamInterface<std::pair<float, float>> {};

TEST_P(TopDownClamp, HeightStaysWithinItsLimits) {
  auto& spectator = follower.AddComponent<SmoothFollowCamera>();
  spectator.SetTarget(&target);
  spectator.topDownView = true;
  engine.GetInput().QueueScroll(GetParam().first);
  engine.Step();
  EXPECT_FLOAT_EQ(spectator.mouseScroll, GetParam().second);
  EXPECT_TRUE(Near(follower.Forward(), {0, -1, 0})) << "looking straight down";
}
// The first value is the scroll amount, the second the expected mouseScroll. The large scrolls end
// on the limits 200 and 10, while a scroll of 1 lands between them.
INSTANTIATE_TEST_SUITE_P(Scrolls, TopDownClamp,
                         ::testing::Values(std::pair{1000.0f, 200.0f}, std::pair{-1000.0f, 10.0f},
                                           std::pair{1.0f, 55.0f}));

TEST_F(FollowTest, SmoothFollowApproachesTheGoalAndTurnsTowardTheTarget) {
  target.SetPosition({0, 0, 10});
  follower.SetRotation(math::Euler(0, 90, 0));
  auto& spectator = follower.AddComponent<SmoothFollowCamera>();
  spectator.SetTarget(&target);
  spectator.offset = {0, 2, -5};
  engine.Step();
  // The goal is the target's position plus the offset: (0, 0, 10) + (0, 2, -5) = (0, 2, 5).
  float firstDistance = glm::length(follower.Position() - Vec3(0, 2, 5));
  EXPECT_GT(firstDistance, 1.0f) << "smoothing, not a jump";
  engine.RunFor(5.0);
  EXPECT_TRUE(glm::length(follower.Position() - Vec3(0, 2, 5)) < 0.01f);
  Vec3 toTarget = glm::normalize(target.Position() - follower.Position());
  // A dot product of 0.999 allows about 2.6 degrees of error. The follower began turned 90 degrees
  // away, so this fails if it just moves without turning.
  EXPECT_GT(glm::dot(follower.Forward(), toTarget), 0.999f);
}

TEST_F(FollowTest, SmoothFollowWithoutTargetStaysPut) {
  follower.SetPosition({1, 2, 3});
  follower.AddComponent<SmoothFollowCamera>();
  engine.RunFrames(3);
  EXPECT_TRUE(Near(follower.Position(), {1, 2, 3}));
}
