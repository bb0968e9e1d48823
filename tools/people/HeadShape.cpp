/*
 * Gives the head as a bare rounded surface over azimuth and elevation, plus a forward offset for
 * the face that depends on x and y alone. Base turns two angles into a point, Relief returns the
 * offset for the caller to add, and ElevationAt inverts the height profile for callers that start
 * from a height. The description is held by reference, so it must outlive the shape.
 */
#include "HeadShape.h"

#include <cmath>

namespace people {
glm::vec3 HeadShape::Base(float a, float e) const {
  const float sa = std::sin(a * kDeg), ca = std::cos(a * kDeg);
  // The face is flatter than the back of the head.
  const float bend = ca > 0 ? 2.0f / (2.2f + 0.7f * ca) : 1.0f;
  float w = width_(e) * (0.95f + 0.1f * d_.faceWidth);
  // Fades in from -20 degrees down to -50: a jawWidth of 1 widens the jaw by 12%, 0 narrows it by
  // 12%, and 0.5 leaves it alone.
  if (e < -20) w *= 1.0f + (d_.jawWidth - 0.5f) * 0.24f * Step(-20.0f, -50.0f, e);
  // Profile and exponent switch where the cosine is 0 and the sine is 1 in size, so front and back
  // meet without a step.
  return {w * Spow(sa, bend), height_(e), (ca > 0 ? front_(e) : back_(e)) * Spow(ca, bend)};
}

float HeadShape::ElevationAt(float y) const {
  float lo = -90, hi = 90;
  // Bisection works because height rises with elevation; a height outside the profile ends at -90
  // or 90.
  for (int i = 0; i < 60; ++i) {
    const float mid = 0.5f * (lo + hi);
    (height_(mid) < y ? lo : hi) = mid;
  }
  return 0.5f * (lo + hi);
}

float HeadShape::Relief(float x, float y) const {
  const float ax = std::abs(x);
  float dz = 0.0f;
  // Eye sockets: wide and shallow, deepest just above the eye's middle.
  dz -= 0.0105f * Bell((ax - kEyeX) / 0.0135f) * Bell((y - kEyeY - 0.001f) / 0.0075f);
  dz += 0.0045f * (0.5f + d_.browRidge) * Bell((y - 0.022f) / 0.0065f) * Step(0.058f, 0.038f, ax);
  // The nose: a ridge from between the eyes to the tip, widening into the nostrils.
  const float tip = NoseTipY();
  const Profile nose{{tip - 0.011f, 0.0f}, {tip - 0.006f, 0.008f}, {tip, 0.019f + 0.004f * d_.noseLength},
                     {tip + 0.006f, 0.017f}, {-0.01f, 0.0105f}, {0.005f, 0.006f}, {0.016f, 0.001f}};
  const float noseWidth = (0.0055f + 0.0035f * Step(0.0f, tip, y)) * (0.85f + 0.3f * d_.noseWidth);
  // Above its last key the profile holds 0.001, so without this range test the ridge would run on
  // up the forehead.
  if (y > tip - 0.012f && y < 0.02f) dz += nose(y) * Bell(x / noseWidth);
  dz += 0.0065f * Bell((ax - 0.0135f * (0.85f + 0.3f * d_.noseWidth)) / 0.0055f) * Bell((y - tip - 0.002f) / 0.005f);
  dz += 0.004f * (0.5f + d_.cheekbones) * Bell((ax - 0.048f) / 0.016f) * Bell((y + 0.017f) / 0.012f);
  // Lips, the groove above them, the corners and the crease below; the chin.
  const float lip = 0.6f + 0.8f * d_.lips;
  dz += 0.0048f * lip * Bell((y - kMouthY - 0.0045f) / 0.0036f) * Step(0.027f, 0.015f, ax);
  dz += 0.0055f * lip * Bell((y - kMouthY + 0.0055f) / 0.0042f) * Step(0.025f, 0.012f, ax);
  dz -= 0.0012f * Bell(x / 0.003f) * Bell((y - kMouthY - 0.013f) / 0.005f);
  dz -= 0.003f * Bell((ax - kMouthHalf) / 0.004f) * Bell((y - kMouthY) / 0.004f);
  dz -= 0.0028f * Bell(x / 0.016f) * Bell((y - kMouthY + 0.016f) / 0.0042f);
  dz += 0.007f * (0.5f + d_.chin) * Bell(x / 0.018f) * Bell((y + 0.094f) / 0.012f);
  return dz;
}

float HeadShape::Hairline(float a) const {
  static const Profile line{{0, 37}, {40, 31}, {62, 18}, {80, 9}, {95, 11}, {112, 2}, {135, -20}, {160, -34},
                            {180, -38}};
  const float aa = std::abs(a);
  // Recession lifts the front most: at azimuth 0, 0.5 moves the line from 37 to 45 degrees, and
  // from 75 degrees outwards nothing changes.
  return line(aa) + d_.hair.recession * 16.0f * Step(75.0f, 15.0f, aa);
}

float HeadShape::OuterReach(float a, float y) const {
  float reach = 0.0f;
  // A height whose elevation is already above 40 degrees skips the loop and gives 0.
  for (float at = ElevationAt(y); at <= 40.0f; at += 2.0f) {
    const glm::vec3 p = Base(a, at);
    reach = std::max(reach, std::sqrt(p.x * p.x + p.z * p.z));
  }
  return reach;
}

}  // namespace people
