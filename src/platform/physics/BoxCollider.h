#pragma once
// A box collision volume, oriented and scaled with its node.
#include "platform/physics/Collider.h"

namespace platform {

class BoxCollider : public Collider {
 public:
  /// Edge lengths in the node's local units.
  Vec3 size{1.0f};

  /// The box in world units.
  CollisionShape WorldShape() const override;
};

}  // namespace platform
