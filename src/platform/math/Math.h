#pragma once
// Math conventions of the runtime, over GLM: left-handed, +X right, +Y up, +Z forward;
// quaternions (x, y, z, w) with identity (0, 0, 0, 1); a positive rotation about Y turns +Z
// toward +X; Euler angles in degrees applied Z, then X, then Y about fixed axes.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace platform {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

/// RGBA colour, components in [0, 1].
struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
  static Color White() { return {1, 1, 1, 1}; }
  static Color Black() { return {0, 0, 0, 1}; }
  static Color Clear() { return {0, 0, 0, 0}; }
};

/// A rectangle in panel units: position of its lower-left corner and size.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

namespace math {
inline constexpr float kDegToRad = 0.017453292519943295f;
inline constexpr float kRadToDeg = 57.29577951308232f;

/// The identity rotation.
inline Quat Identity() { return Quat(1, 0, 0, 0); }
/// Rotation of `degrees` about `axis` (normalised here).
Quat AngleAxis(float degrees, const Vec3& axis);
/// Rotation from Euler angles in degrees: z about Z, then x about X, then y about Y.
Quat Euler(float x, float y, float z);
inline Quat Euler(const Vec3& degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
/// Euler angles in degrees of `q`, each component in [0, 360).
Vec3 ToEuler(const Quat& q);
/// Rotation whose +Z looks along `forward` with +Y toward `up`; identity for a zero forward.
Quat LookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
/// Angle in degrees between two rotations.
float Angle(const Quat& a, const Quat& b);
/// Spherical blend along the shorter arc, `t` clamped to [0, 1].
Quat Slerp(const Quat& a, const Quat& b, float t);
/// Normalised linear blend along the shorter arc, `t` clamped to [0, 1].
Quat Lerp(const Quat& a, const Quat& b, float t);
/// Critically damped smoothing of one value toward `target`; updates `velocity`.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float deltaTime);
/// Critically damped smoothing of a vector toward `target`; updates `velocity`.
Vec3 SmoothDamp(const Vec3& current, const Vec3& target, Vec3& velocity, float smoothTime, float deltaTime);
/// Translation-rotation-scale matrix.
Mat4 TRS(const Vec3& position, const Quat& rotation, const Vec3& scale);
}  // namespace math

}  // namespace platform
