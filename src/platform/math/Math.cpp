/*
 * Rotation, smoothing and matrix helpers built on GLM. Angles enter and leave in degrees and
 * become radians only around the trigonometric calls. AngleAxis is the building block of Euler,
 * and ToEuler undoes that same Y * X * Z product. The functions keep no state between calls;
 * SmoothDamp's velocity belongs to the caller, who passes the same variable again on the next
 * step.
 */
#include "platform/math/Math.h"

#include <algorithm>
#include <cmath>

namespace platform::math {
namespace {
// fmod keeps the sign of its input, so -30 becomes 330. A tiny negative such as -1e-6 rounds to
// exactly 360 when 360 is added, and the last test turns that into 0.
float Wrap360(float degrees) {
  float r = std::fmod(degrees, 360.0f);
  if (r < 0) r += 360.0f;
  if (r >= 360.0f) r -= 360.0f;
  return r;
}
}  // namespace

Quat AngleAxis(float degrees, const Vec3& axis) {
  float len = glm::length(axis);
  if (len < 1e-8f) return Identity();
  return glm::angleAxis(degrees * kDegToRad, axis / len);
}

Quat Euler(float x, float y, float z) {
  return AngleAxis(y, {0, 1, 0}) * AngleAxis(x, {1, 0, 0}) * AngleAxis(z, {0, 0, 1});
}

Vec3 ToEuler(const Quat& q) {
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // m[col][row]; the rotation is Ry * Rx * Rz, so row 1 column 2 holds -sin(x).
  float sx = std::clamp(-m[2][1], -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::abs(sx) < 0.99999f) {
    // Both arguments carry the same factor cos(x), which is positive here and cancels out in
    // atan2.
    y = std::atan2(m[2][0], m[2][2]);
    z = std::atan2(m[0][1], m[1][1]);
  } else {  // gimbal lock: put all of the remaining turn into y
    y = std::atan2(-m[0][2], m[0][0]);
    z = 0;
  }
  return {Wrap360(x * kRadToDeg), Wrap360(y * kRadToDeg), Wrap360(z * kRadToDeg)};
}

Quat LookRotation(const Vec3& forward, const Vec3& up) {
  float len = glm::length(forward);
  if (len < 1e-8f) return Identity();
  Vec3 zAxis = forward / len;
  Vec3 xAxis = glm::cross(up, zAxis);
  // When up is parallel to forward the cross product vanishes, so another axis stands in for up:
  // Y, or X if forward itself is nearly vertical.
  if (glm::length(xAxis) < 1e-8f) xAxis = glm::cross(std::abs(zAxis.y) < 0.99f ? Vec3(0, 1, 0) : Vec3(1, 0, 0), zAxis);
  xAxis = glm::normalize(xAxis);
  Vec3 yAxis = glm::cross(zAxis, xAxis);
  glm::mat3 m(xAxis, yAxis, zAxis);
  return glm::normalize(glm::quat_cast(m));
}

float Angle(const Quat& a, const Quat& b) {
  // q and -q are the same rotation, hence the abs. The dot product is the cosine of half the
  // angle: 0.7071 gives 45, doubled to 90 degrees.
  float d = std::abs(glm::dot(a, b));
  if (d > 1.0f - 1e-6f) return 0.0f;
  return std::acos(std::min(d, 1.0f)) * 2.0f * kRadToDeg;
}

Quat Slerp(const Quat& a, const Quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Quat end = glm::dot(a, b) < 0 ? -b : b;
  return glm::normalize(glm::slerp(a, end, t));
}

Quat Lerp(const Quat& a, const Quat& b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Quat end = glm::dot(a, b) < 0 ? -b : b;
  return glm::normalize(Quat(a.w + (end.w - a.w) * t, a.x + (end.x - a.x) * t, a.y + (end.y - a.y) * t,
                             a.z + (end.z - a.z) * t));
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Approximates exp(-x) without calling it: smoothTime 0.5 and deltaTime 0.25 give x = 1 and e =
  // 1 / 2.715, about 0.368.
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * e;
  float result = target + (change + temp) * e;
  if ((target - current > 0.0f) == (result > target)) {
    velocity = 0.0f;
    return target;
  }
  return result;
}

Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float deltaTime) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  float e = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  Vec3 change = current - target;
  Vec3 temp = (velocity + omega * change) * deltaTime;
  velocity = (velocity - omega * temp) * e;
  Vec3 result = target + (change + temp) * e;
  // A result past the target lies on the far side from current, so the dot product is positive;
  // the motion then ends on the target.
  if (glm::dot(target - current, result - target) > 0.0f) {
    velocity = Vec3(0.0f);
    return target;
  }
  return result;
}

Mat4 TRS(const Vec3& position, const Quat& rotation, const Vec3& scale) {
  Mat4 m = glm::mat4_cast(rotation);
  // Scaling the columns applies scale before rotation, and the translation comes last.
  m[0] *= scale.x;
  m[1] *= scale.y;
  m[2] *= scale.z;
  m[3] = Vec4(position, 1.0f);
  return m;
}

}  // namespace platform::math
