#include "vr/GyroCamera.h"

#include "platform/content/Registry.h"
#include "platform/input/Input.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace quillfern::vr {

using platform::Vec3;
namespace math = platform::math;

VELMORA_REGISTER_ROOT(GyroCamera) { type.Method("CalibrateYAngle", &GyroCamera::CalibrateYAngle); }

void GyroCamera::OnFirstFrame() { initialRotationAngles = math::ToEuler(GetNode().Rotation()); }

void GyroCamera::OnFrame() {
  AddDrag();
  ApplyGyroscope();
  GetNode().RotateWorld(Vec3(0, 1, 0), -calibrationYAngle);
  if (!yAngleWasCalibrated) {
    CalibrateYAngle();
    yAngleWasCalibrated = true;
  }
}

platform::Quat GyroCamera::UprightAttitude() {
  return math::AngleAxis(-90.0f, Vec3(1, 0, 0)) * math::AngleAxis(180.0f, Vec3(0, 0, 1));
}

void GyroCamera::CalibrateYAngle() { calibrationYAngle = appliedGyroYAngle - initialRotationAngles.y; }

void GyroCamera::AddDrag() {
  const platform::Input& input = platform::Engine::Current().GetInput();
  if (input.TouchCount() != 1) return;
  const platform::Touch& touch = input.GetTouch(0);
  if (touch.phase == platform::TouchPhase::Moved) dragYawDegrees += touch.deltaPosition.x * DRAG_RATE;
}

void GyroCamera::ApplyGyroscope() {
  platform::Node& node = GetNode();
  const platform::Input& input = platform::Engine::Current().GetInput();
  // The attitude is the phone's; the half turn about its own Z and the quarter turn about the
  // world X turn it from "lying face up" into the camera's "looking ahead". Without a gyroscope
  // (a desktop) the phone counts as held upright, so that drags turn a level view rather than
  // one looking at the floor.
  platform::Quat attitude = input.HasGyroscope() ? input.GyroAttitude() : UprightAttitude();
  node.SetRotation(math::AngleAxis(-dragYawDegrees, Vec3(0, 0, 1)) * attitude);
  node.RotateLocal(Vec3(0, 0, 1), 180.0f);
  node.RotateWorld(Vec3(1, 0, 0), 90.0f);
  appliedGyroYAngle = math::ToEuler(node.Rotation()).y;
}

}  // namespace quillfern::vr
