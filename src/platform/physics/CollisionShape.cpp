#include "platform/physics/CollisionShape.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {
namespace {

constexpr float kEpsilon = 1e-6f;

// Point of the box nearest to `point`.
Vec3 ClosestPointInBox(const CollisionShape& box, const Vec3& point) {
  Vec3 offset = point - box.center;
  Vec3 result = box.center;
  for (int i = 0; i < 3; ++i) {
    float along = std::clamp(glm::dot(offset, box.axes[i]), -box.halfExtents[i], box.halfExtents[i]);
    result += box.axes[i] * along;
  }
  return result;
}

bool SphereSphere(const CollisionShape& a, const CollisionShape& b) {
  Vec3 d = a.center - b.center;
  float reach = a.radius + b.radius;
  return glm::dot(d, d) <= reach * reach;
}

bool SphereBox(const CollisionShape& sphere, const CollisionShape& box) {
  Vec3 d = ClosestPointInBox(box, sphere.center) - sphere.center;
  return glm::dot(d, d) <= sphere.radius * sphere.radius;
}

float ProjectedRadius(const CollisionShape& box, const Vec3& axis) {
  float r = 0;
  for (int i = 0; i < 3; ++i) r += box.halfExtents[i] * std::abs(glm::dot(box.axes[i], axis));
  return r;
}

// Separating-axis test over the 15 candidate axes of two oriented boxes.
bool BoxBox(const CollisionShape& a, const CollisionShape& b) {
  Vec3 between = b.center - a.center;
  Vec3 candidates[15];
  int count = 0;
  for (int i = 0; i < 3; ++i) candidates[count++] = a.axes[i];
  for (int i = 0; i < 3; ++i) candidates[count++] = b.axes[i];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) candidates[count++] = glm::cross(a.axes[i], b.axes[j]);
  for (const Vec3& candidate : candidates) {
    float length = glm::length(candidate);
    if (length < kEpsilon) continue;  // parallel edges: covered by the face axes
    Vec3 axis = candidate / length;
    if (std::abs(glm::dot(between, axis)) > ProjectedRadius(a, axis) + ProjectedRadius(b, axis)) return false;
  }
  return true;
}

bool RayBox(const CollisionShape& box, const Vec3& origin, const Vec3& direction, float& entry) {
  Vec3 offset = origin - box.center;
  float near = -std::numeric_limits<float>::infinity();
  float far = std::numeric_limits<float>::infinity();
  bool inside = true;
  for (int i = 0; i < 3; ++i) {
    float start = glm::dot(offset, box.axes[i]);
    float speed = glm::dot(direction, box.axes[i]);
    float h = box.halfExtents[i];
    inside = inside && std::abs(start) <= h;
    if (std::abs(speed) < kEpsilon) {
      if (std::abs(start) > h) return false;
      continue;
    }
    float t1 = (-h - start) / speed;
    float t2 = (h - start) / speed;
    near = std::max(near, std::min(t1, t2));
    far = std::min(far, std::max(t1, t2));
  }
  if (inside || near > far || far < 0) return false;
  entry = near;
  return true;
}

bool RaySphere(const CollisionShape& sphere, const Vec3& origin, const Vec3& direction, float& entry) {
  Vec3 offset = origin - sphere.center;
  float c = glm::dot(offset, offset) - sphere.radius * sphere.radius;
  if (c <= 0) return false;  // starts inside
  float b = glm::dot(offset, direction);
  float discriminant = b * b - c;
  if (b > 0 || discriminant < 0) return false;
  entry = -b - std::sqrt(discriminant);
  return true;
}

}  // namespace

float CollisionShape::BoundingRadius() const {
  return kind == Kind::Sphere ? radius : glm::length(halfExtents);
}

bool CollisionShape::Overlaps(const CollisionShape& other) const {
  float reach = BoundingRadius() + other.BoundingRadius();
  Vec3 d = center - other.center;
  if (glm::dot(d, d) > reach * reach) return false;
  if (kind == Kind::Sphere && other.kind == Kind::Sphere) return SphereSphere(*this, other);
  if (kind == Kind::Sphere) return SphereBox(*this, other);
  if (other.kind == Kind::Sphere) return SphereBox(other, *this);
  return BoxBox(*this, other);
}

bool CollisionShape::IntersectRay(const Vec3& origin, const Vec3& direction, float maxDistance, float& distance) const {
  float entry = 0;
  bool hit = kind == Kind::Box ? RayBox(*this, origin, direction, entry) : RaySphere(*this, origin, direction, entry);
  if (!hit || entry > maxDistance) return false;
  distance = entry;
  return true;
}

}  // namespace platform
