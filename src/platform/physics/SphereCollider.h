#pragma once
// A sphere collision volume; a non-uniform node scale uses its largest component.
#include "platform/physics/Collider.h"

namespace platform {

class SphereCollider : public Collider {
 public:
  /// Radius in the node's local units.
  float radius = 0.5f;

  /// The sphere in world units.
  CollisionShape WorldShape() const override;
};

}  // namespace platform
