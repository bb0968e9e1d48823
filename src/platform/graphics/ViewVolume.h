#pragma once
// Whether something can appear in a view: a sphere against the six planes of the view's volume,
// read from its view-projection matrix. Drawables use it to leave out what an eye cannot see,
// which on llvmpipe spares the vertex work and triangle setup of the main thread.
#include <vector>

#include "platform/math/Math.h"

namespace platform {

/// A ball: centre and radius in the units of its frame (a negative radius holds nothing).
struct Sphere {
  Vec3 centre{0.0f};
  float radius = -1.0f;
};

/// False only when `sphere` (world frame, metres) lies wholly outside the volume that
/// `viewProjection` maps to clip space (depth -1..1).
bool SphereInView(const Mat4& viewProjection, const Sphere& sphere);

/// At least the factor by which `transform` lengthens any distance (exact without shear).
float LargestStretch(const Mat4& transform);

/// `sphere` carried by `transform`: a sphere holding every point of it once transformed.
Sphere Transformed(const Mat4& transform, const Sphere& sphere);

/// A sphere holding every one of `spheres` (those holding nothing are skipped; none: nothing).
Sphere Enclosing(const std::vector<Sphere>& spheres);

}  // namespace platform
