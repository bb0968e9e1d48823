#include "platform/graphics/ViewVolume.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace platform {

bool SphereInView(const Mat4& viewProjection, const Sphere& sphere) {
  if (sphere.radius < 0.0f) return false;
  // The planes are sums and differences of the matrix's last row with each of the others.
  auto row = [&](int i) { return Vec4(viewProjection[0][i], viewProjection[1][i], viewProjection[2][i], viewProjection[3][i]); };
  const Vec4 w = row(3);
  for (int i = 0; i < 3; ++i)
    for (float sign : {1.0f, -1.0f}) {
      const Vec4 plane = w + row(i) * sign;
      const float length = glm::length(Vec3(plane));
      if (length < 1e-12f) continue;
      if ((glm::dot(Vec3(plane), sphere.centre) + plane.w) / length < -sphere.radius) return false;
    }
  return true;
}

float LargestStretch(const Mat4& transform) {
  // The square of the largest stretch is the largest eigenvalue of MᵀM, which no row's sum of
  // magnitudes falls below (Gershgorin); without shear MᵀM is diagonal and the bound exact.
  const Vec3 columns[3] = {Vec3(transform[0]), Vec3(transform[1]), Vec3(transform[2])};
  float largest = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float sum = 0.0f;
    for (int j = 0; j < 3; ++j) sum += std::abs(glm::dot(columns[i], columns[j]));
    largest = std::max(largest, sum);
  }
  return std::sqrt(largest);
}

Sphere Transformed(const Mat4& transform, const Sphere& sphere) {
  if (sphere.radius < 0.0f) return sphere;
  return {Vec3(transform * Vec4(sphere.centre, 1.0f)), sphere.radius * LargestStretch(transform)};
}

Sphere Enclosing(const std::vector<Sphere>& spheres) {
  Vec3 low(INFINITY), high(-INFINITY);
  for (const Sphere& s : spheres) {
    if (s.radius < 0.0f) continue;
    low = glm::min(low, s.centre - Vec3(s.radius));
    high = glm::max(high, s.centre + Vec3(s.radius));
  }
  if (low.x > high.x) return {};
  Sphere out{(low + high) * 0.5f, 0.0f};
  for (const Sphere& s : spheres)
    if (s.radius >= 0.0f) out.radius = std::max(out.radius, glm::length(s.centre - out.centre) + s.radius);
  return out;
}

}  // namespace platform
