#pragma once
// A rotation of `angle` degrees about an axis: the authored corrections of gaze frames.
#include "platform/math/Math.h"

namespace quillfern::velmora {

struct AxisRotation {
  float axis_x = 0.0f;
  float axis_y = 1.0f;
  float axis_z = 0.0f;
  /// Degrees.
  float angle = 0.0f;

  /// The axis as a vector (not normalised).
  platform::Vec3 Axis() const { return {axis_x, axis_y, axis_z}; }
};

}  // namespace quillfern::velmora
