#pragma once
// Ray casts over the active colliders (triggers included; a ray that starts inside a volume does
// not hit that volume).
#include <cstdint>
#include <limits>

#include "platform/math/Math.h"

namespace platform {

class Collider;
class Node;

/// What a ray met first.
struct RaycastHit {
  Collider* collider = nullptr;
  Node* node = nullptr;
  /// World position where the ray met the surface.
  Vec3 point{0.0f};
  /// Distance from the ray's origin, in world units.
  float distance = 0.0f;
};

namespace Physics {
/// Layer that default ray casts skip.
inline constexpr int kIgnoreRaycastLayer = 2;
inline constexpr std::uint32_t kAllLayers = 0xFFFFFFFFu;
/// Every layer but "Ignore Raycast".
inline constexpr std::uint32_t kDefaultRaycastLayers = ~(1u << kIgnoreRaycastLayer);
/// An unlimited ray length.
inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// Casts a ray from `origin` along `direction` (any length but zero) up to `maxDistance`, against
/// the active colliders whose node's layer is in `layerMask`; fills `hit` with the nearest one.
bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, std::uint32_t layerMask, RaycastHit& hit);
}  // namespace Physics

}  // namespace platform
