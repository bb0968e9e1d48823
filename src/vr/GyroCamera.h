#pragma once
// The magic window's camera turner: each frame it points its node along the phone's gyroscope
// attitude, turned by the yaw of horizontal one-finger drags, and re-bases the yaw so that from
// the second frame on the view starts facing the yaw the node had when the component started.
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace quillfern::vr {

class GyroCamera : public platform::Component {
 public:
  /// Degrees of yaw per pixel of horizontal touch movement.
  static constexpr float DRAG_RATE = 0.2f;

  /// The node's world Euler angles (degrees) when the component started.
  platform::Vec3 initialRotationAngles{0.0f};
  /// World yaw (degrees) produced by the last gyroscope step.
  float appliedGyroYAngle = 0.0f;
  /// Degrees of yaw removed after each gyroscope step.
  float calibrationYAngle = 0.0f;
  /// True once the first frame has set calibrationYAngle.
  bool yAngleWasCalibrated = false;
  /// Yaw accumulated from touch drags, in degrees.
  float dragYawDegrees = 0.0f;

  /// Makes the current gyroscope yaw face the node's starting yaw from the next frame on.
  void CalibrateYAngle();
  /// The attitude of a phone held upright and facing ahead: the view it gives is level and unturned.
  static platform::Quat UprightAttitude();

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  void AddDrag();
  void ApplyGyroscope();
};

}  // namespace quillfern::vr
