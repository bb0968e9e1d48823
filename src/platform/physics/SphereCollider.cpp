#include "platform/physics/SphereCollider.h"

#include <algorithm>

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER(SphereCollider, Collider) { type.Field("radius", &SphereCollider::radius); }

CollisionShape SphereCollider::WorldShape() const {
  const Node& node = GetNode();
  Vec3 scale = glm::abs(node.LossyScale());
  CollisionShape shape;
  shape.kind = CollisionShape::Kind::Sphere;
  shape.center = node.TransformPoint(center);
  shape.radius = radius * std::max({scale.x, scale.y, scale.z});
  return shape;
}

}  // namespace platform
