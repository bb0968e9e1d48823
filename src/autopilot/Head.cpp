/*
 * Turns the main camera toward a target by a limited angle per frame. KeepRunning starts the
 * Follow routine, which waits for the next frame and calls Turn, over and over; LookAt only swaps
 * the target that Turn reads.
 */
#include "autopilot/Head.h"

#include <algorithm>

#include "platform/camera/Camera.h"
#include "platform/physics/Collider.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "platform/ui/RectTransform.h"

namespace quillfern::autopilot {

using platform::Vec3;

Head::~Head() {
  // Follow uses this object after every wait, so it must not outlive it.
  if (routine_.IsRunning()) platform::RoutineRunner::Stop(routine_);
}

void Head::LookAt(platform::Node* node) { target_ = node; }

Vec3 Head::AimPoint(const platform::Node& node) {
  if (auto* collider = node.GetComponent<platform::Collider>()) return node.TransformPoint(collider->center);
  if (auto* rect = node.GetComponent<platform::RectTransform>()) {
    platform::Rect r = rect->LocalRect();
    // The rectangle need not be centred on the node's origin: x 0, y 0, width 100 and height 40
    // give the local point (50, 20, 0).
    return node.TransformPoint(Vec3(r.x + r.width * 0.5f, r.y + r.height * 0.5f, 0.0f));
  }
  return node.Position();
}

void Head::KeepRunning() {
  if (!routine_.IsRunning()) routine_ = platform::RoutineRunner::Start(Follow());
}

platform::Routine Head::Follow() {
  for (;;) {
    co_await platform::NextFrame();
    Turn(platform::Time::DeltaTime());
  }
}

void Head::Turn(float deltaSeconds) {
  platform::Node* target = target_.Get();
  platform::Camera* camera = platform::Camera::Main();
  if (!target || !camera || !target->ActiveInHierarchy()) return;
  platform::Node& eye = camera->GetNode();
  const Vec3 toward = AimPoint(*target) - eye.Position();
  // Standing on the aim point leaves no direction to normalise.
  if (glm::length(toward) < 1e-4f) return;
  const platform::Quat wanted = platform::math::LookRotation(glm::normalize(toward));
  const platform::Quat now = eye.Rotation();
  const float apart = platform::math::Angle(now, wanted);
  const float step = kTurnDegreesPerSecond * std::max(deltaSeconds, 0.0f);
  // At 240 degrees per second a frame of 0.05 s allows 12 degrees: 48 apart moves a quarter of the
  // way, 12 or less lands exactly. The comparison also keeps an angle of zero out of the division.
  eye.SetRotation(apart <= step ? wanted : platform::math::Slerp(now, wanted, step / apart));
}

}  // namespace quillfern::autopilot
