#pragma once
// The shape of a head in its own frame (metres from the head's centre, before the person's
// head scale): a rounded section at each elevation, wider at the back than the face, with the
// face's relief (eye sockets, brow, nose, cheekbones, lips, chin) and the hairline. Shared by
// the head's surface and by hair that falls around it.
#include "PersonDescription.h"
#include "Shapes.h"

namespace people {

/// Landmarks of the face, metres in the head's frame.
inline constexpr float kEyeX = 0.032f, kEyeY = 0.0f, kEyeDepth = 0.070f;
inline constexpr float kMouthY = -0.060f, kMouthHalf = 0.0245f;

class HeadShape {
 public:
  explicit HeadShape(const PersonDescription& d) : d_(d) {}

  /// The bare surface (before relief and hair) at azimuth `a` (0 front, +90 the person's
  /// right) and elevation `e`, degrees.
  glm::vec3 Base(float a, float e) const;
  /// How far the face stands out of the bare surface at face position (x, y).
  float Relief(float x, float y) const;
  /// Height of the surface at elevation `e`, and the elevation at height `y`.
  float Height(float e) const { return height_(e); }
  float ElevationAt(float y) const;
  /// Elevation of the hairline at azimuth `a`.
  float Hairline(float a) const;
  /// Height of the tip of the nose.
  float NoseTipY() const { return -0.031f - 0.010f * d_.noseLength; }
  /// Horizontal distance from the head's axis to the bare surface at azimuth `a` and height
  /// `y`, or to the widest part above it when that is further out (where hair falls straight).
  float OuterReach(float a, float y) const;

 private:
  const PersonDescription& d_;
  Profile width_{{-90, 0.0f}, {-82, 0.020f}, {-72, 0.037f}, {-60, 0.050f}, {-45, 0.060f}, {-30, 0.067f},
                 {-15, 0.072f}, {0, 0.075f}, {15, 0.078f}, {35, 0.075f}, {55, 0.064f}, {70, 0.048f}, {82, 0.027f},
                 {90, 0.0f}};
  Profile front_{{-90, 0.0f}, {-82, 0.024f}, {-72, 0.047f}, {-62, 0.069f}, {-50, 0.082f}, {-35, 0.088f},
                 {-20, 0.090f}, {0, 0.088f}, {10, 0.091f}, {25, 0.087f}, {45, 0.072f}, {65, 0.049f}, {80, 0.026f},
                 {90, 0.0f}};
  Profile back_{{-90, 0.0f}, {-80, 0.034f}, {-60, 0.050f}, {-40, 0.066f}, {-20, 0.086f}, {0, 0.101f},
                {20, 0.106f}, {40, 0.099f}, {60, 0.080f}, {80, 0.041f}, {90, 0.0f}};
  Profile height_{{-90, -0.119f}, {-82, -0.117f}, {-72, -0.113f}, {-60, -0.102f}, {-45, -0.082f}, {-30, -0.058f},
                  {-15, -0.030f}, {0, 0.0f}, {15, 0.032f}, {35, 0.066f}, {55, 0.092f}, {70, 0.106f}, {82, 0.114f},
                  {90, 0.118f}};
};

}  // namespace people
