/*
 * Reduces angles to a single turn and compares two of them along the shorter way round.
 */
#include "core/Math.h"

#include <cmath>

namespace quillfern::util {

float Math::Angle360(float angle) {
  if (!std::isfinite(angle)) return 0.0f;  // the loops below would never end
  // fmod keeps the sign: -390 becomes -30, which the second loop lifts to 330.
  angle = std::fmod(angle, 360.0f);
  while (angle >= 360.0f) angle -= 360.0f;
  while (angle < 0.0f) angle += 360.0f;
  return angle;
}

float Math::OffsetAngle(float angle, float offset) { return Angle360(angle + offset); }

float Math::AbsAngle(float angle) { return angle > 180.0f ? 360.0f - angle : angle; }

bool Math::IsAngleNearAngle(float sourceAngle, float checkAngle, float errorThreshold) {
  // From 350 to 10: -340 becomes 20.
  return AbsAngle(Angle360(checkAngle - sourceAngle)) <= errorThreshold;
}

}  // namespace quillfern::util
