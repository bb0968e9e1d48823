/*
 * Moves its node toward a target each frame with a damped motion, and does nothing while no target
 * is set. The velocity member carries the damping state from frame to frame, so the motion stays
 * continuous when SetTarget changes the target.
 */
#include "vr/SmoothFollowCamera.h"

#include <algorithm>

#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"
#include "platform/time/Time.h"

namespace quillfern::transform {

namespace math = platform::math;
using platform::Vec3;

VELMORA_REGISTER_ROOT(SmoothFollowCamera) {
  type.Field("target", &SmoothFollowCamera::target)
      .Field("smoothTime", &SmoothFollowCamera::smoothTime)
      .Field("offset", &SmoothFollowCamera::offset)
      .Field("topDownView", &SmoothFollowCamera::topDownView)
      .Field("mouseScroll", &SmoothFollowCamera::mouseScroll)
      .Method("SetTarget", &SmoothFollowCamera::SetTarget);
}

void SmoothFollowCamera::SetTarget(platform::Node* t) { target = t; }

void SmoothFollowCamera::OnFrame() {
  if (!target) return;
  platform::Node& node = GetNode();
  const float dt = platform::Time::DeltaTime();
  const Vec3 targetPosition = target->Position();
  Vec3 goal = targetPosition + offset;
  if (topDownView) {
    float scroll = platform::Engine::Current().GetInput().MouseScrollY();
    // One unit of scroll moves the height by 10 m: 45 becomes 55, while 195 would become 205 and
    // is held at MAX_HEIGHT, 200.
    mouseScroll = std::clamp(mouseScroll + scroll * 10.0f, MIN_HEIGHT, MAX_HEIGHT);
    goal = Vec3(goal.x, mouseScroll, targetPosition.z);
    node.SetRotation(math::Euler(90.0f, 0.0f, 0.0f));
  } else {
    platform::Quat look = math::LookRotation(targetPosition - node.Position(), Vec3(0, 1, 0));
    node.SetRotation(math::Slerp(node.Rotation(), look, 2.0f * dt));
  }
  node.SetPosition(math::SmoothDamp(node.Position(), goal, velocity, smoothTime, dt));
}

}  // namespace quillfern::transform
