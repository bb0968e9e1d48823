#pragma once
// World-space collision volumes and the geometric tests between them, shared by the ray casts and
// the trigger overlaps.
#include "platform/math/Math.h"

namespace platform {

struct CollisionShape {
  enum class Kind { Box, Sphere };
  Kind kind = Kind::Box;
  /// Centre in world units.
  Vec3 center{0.0f};
  /// Unit axes of a box in the world (its local X, Y, Z).
  Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  /// Half the size of a box along its axes.
  Vec3 halfExtents{0.5f};
  /// Radius of a sphere.
  float radius = 0.5f;

  /// Radius of a sphere around the centre that holds the whole shape.
  float BoundingRadius() const;
  /// True when the two volumes share at least one point.
  bool Overlaps(const CollisionShape& other) const;
  /// Distance along the ray (unit `direction`) to the first surface point, when the ray starts
  /// outside the shape and meets it within `maxDistance`. A ray that starts inside misses.
  bool IntersectRay(const Vec3& origin, const Vec3& direction, float maxDistance, float& distance) const;
};

}  // namespace platform
