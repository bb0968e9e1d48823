#pragma once
// Base of the collision volumes. A collider takes part in ray casts and overlaps while it is
// enabled on a node active in the hierarchy; its node's layer filters ray casts. A trigger
// collider reports overlaps (OnTriggerEnter on the components of both nodes) instead of blocking.
#include <vector>

#include "platform/math/Math.h"
#include "platform/physics/CollisionShape.h"
#include "platform/scene/Component.h"

namespace platform {

class Collider : public Component {
 public:
  ~Collider() override;

  /// Centre of the volume in the node's local units.
  Vec3 center{0.0f};
  /// Reports overlaps instead of blocking.
  bool isTrigger = false;

  /// The volume in world units, from the node's world transform and scale.
  virtual CollisionShape WorldShape() const = 0;
  /// The colliders that currently take part in physics (enabled, on active nodes), in the order
  /// they became active.
  static const std::vector<Collider*>& Active();

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  void Leave();
};

}  // namespace platform
