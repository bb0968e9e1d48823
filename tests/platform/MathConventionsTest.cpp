// The runtime's math conventions, one check each.
#include <gtest/gtest.h>

#include "platform/math/Math.h"

using namespace platform;

namespace {
// Compares component by component, so a failure shows which axis is off. eps is an absolute
// tolerance; the Euler checks pass 1e-2f because their values are degrees.
void ExpectNear(const Vec3& a, const Vec3& b, float eps = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}
}  // namespace

TEST(MathConventions, PositiveYawTurnsForwardTowardRight) {
  // At 90 degrees about +Y, forward (0, 0, 1) becomes (sin 90, 0, cos 90) = (1, 0, 0).
  ExpectNear(math::AngleAxis(90, {0, 1, 0}) * Vec3(0, 0, 1), {1, 0, 0});
}

TEST(MathConventions, EulerAppliesZThenXThenYAboutFixedAxes) {
  Quat q = math::Euler(30, 40, 50);
  // The rightmost factor acts first: 50 about Z, then 30 about X, then 40 about Y. The absolute
  // dot accepts either sign, since q and -q rotate alike.
  Quat expected = math::AngleAxis(40, {0, 1, 0}) * math::AngleAxis(30, {1, 0, 0}) * math::AngleAxis(50, {0, 0, 1});
  EXPECT_NEAR(std::abs(glm::dot(q, expected)), 1.0f, 1e-6f);
  Quat identity = math::Identity();
  EXPECT_EQ(identity.w, 1.0f);
  EXPECT_EQ(identity.x, 0.0f);
}

TEST(MathConventions, EulerReadBackMapsIntoZeroTo360) {
  struct Case { Vec3 in, out; } cases[] = {
      {{30, 40, 50}, {30, 40, 50}}, {{-30, 0, 0}, {330, 0, 0}}, {{0, -90, 0}, {0, 270, 0}}, {{10, 200, -20}, {10, 200, 340}}};
  // Negative angles come back with 360 added: -30 reads as 330, -90 as 270 and -20 as 340.
  for (auto& c : cases) ExpectNear(math::ToEuler(math::Euler(c.in)), c.out, 1e-2f);
}

TEST(MathConventions, AngleBetweenRotations) {
  EXPECT_NEAR(math::Angle(math::Identity(), math::Euler(0, 90, 0)), 90.0f, 1e-3f);
  EXPECT_EQ(math::Angle(math::Euler(0, 10, 0), math::Euler(0, 10, 0)), 0.0f);
  // q and -q are the same rotation.
  EXPECT_NEAR(math::Angle(math::Euler(0, 30, 0), -math::Euler(0, 30, 0)), 0.0f, 1e-3f);
}

TEST(MathConventions, BlendsClampTheFactorAndTakeTheShorterArc) {
  Quat a = math::Euler(0, 10, 0), b = math::Euler(0, 350, 0);
  // 10 and 350 lie 20 degrees apart through 0, so the midpoint is 0; the long way round would give
  // 180.
  ExpectNear(math::ToEuler(math::Slerp(a, b, 0.5f)), {0, 0, 0}, 1e-2f);
  ExpectNear(math::ToEuler(math::Lerp(a, b, 0.5f)), {0, 0, 0}, 1e-2f);
  // A factor of 2 is cut to 1 and yields b, and -1 is raised to 0 and yields a.
  ExpectNear(math::ToEuler(math::Slerp(a, b, 2.0f)), {0, 350, 0}, 1e-2f);
  ExpectNear(math::ToEuler(math::Slerp(a, b, -1.0f)), {0, 10, 0}, 1e-2f);
}

TEST(MathConventions, LookRotationPutsZAlongForwardAndIsIdentityForZero) {
  Quat q = math::LookRotation({1, 0, 0});
  ExpectNear(q * Vec3(0, 0, 1), {1, 0, 0});
  ExpectNear(q * Vec3(0, 1, 0), {0, 1, 0});
  ExpectNear(q * Vec3(1, 0, 0), {0, 0, -1});
  Quat zero = math::LookRotation({0, 0, 0});
  EXPECT_EQ(zero.w, 1.0f);
}

TEST(MathConventions, LocalRotationComposesOnTheRightAndWorldOnTheLeft) {
  Quat start = math::Euler(0, 90, 0);
  Quat local = start * math::AngleAxis(90, {1, 0, 0});  // pitch about the node's own X (world -Z)
  // The right-hand factor acts first: the pitch takes +Z to -Y, which the yaw about Y leaves
  // alone.
  ExpectNear(local * Vec3(0, 0, 1), {0, -1, 0});
  Quat world = math::AngleAxis(90, {1, 0, 0}) * start;  // pitch about world X
  // Here the yaw acts first and takes +Z to +X, the very axis of the pitch, so the pitch changes
  // nothing.
  ExpectNear(world * Vec3(0, 0, 1), {1, 0, 0});
}

TEST(MathConventions, SmoothDampApproachesWithoutOvershoot) {
  float velocity = 0;
  float x = 0;
  for (int i = 0; i < 200; ++i) {
    // velocity carries state from call to call, so one variable must serve the whole motion. 200
    // steps of 1/60 s are about 3.3 s, or 11 smooth times.
    x = math::SmoothDamp(x, 10.0f, velocity, 0.3f, 1.0f / 60.0f);
    ASSERT_LE(x, 10.0f);
  }
  EXPECT_NEAR(x, 10.0f, 1e-3f);
  // One step of the formula by hand: smoothTime 1, dt 0.1, from 0 toward 1.
  velocity = 0;
  // omega is 2 / smoothTime and y is omega * dt, so e is about 0.8189. The new position is then 1
  // - 1.2 * e, about 0.0173, and the new velocity 0.4 * e, about 0.3276.
  float omega = 2.0f, y = 0.2f, e = 1.0f / (1 + y + 0.48f * y * y + 0.235f * y * y * y);
  float change = -1.0f, temp = (0 + omega * change) * 0.1f;
  EXPECT_NEAR(math::SmoothDamp(0.0f, 1.0f, velocity, 1.0f, 0.1f), 1.0f + (change + temp) * e, 1e-6f);
  EXPECT_NEAR(velocity, (0 - omega * temp) * e, 1e-6f);
}
