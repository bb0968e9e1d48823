#pragma once
// Angle arithmetic in degrees.

namespace quillfern::util {

class Math {
 public:
  /// The angle brought into [0, 360).
  static float Angle360(float angle);
  /// Angle360(angle + offset).
  static float OffsetAngle(float angle, float offset);
  /// Distance from 0 of an angle in [0, 360): 360 - angle above 180, else the angle.
  static float AbsAngle(float angle);
  /// True when checkAngle lies within errorThreshold degrees of sourceAngle, either way round.
  static bool IsAngleNearAngle(float sourceAngle, float checkAngle, float errorThreshold);
};

}  // namespace quillfern::util
