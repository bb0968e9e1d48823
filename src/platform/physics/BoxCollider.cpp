#include "platform/physics/BoxCollider.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER(BoxCollider, Collider) { type.Field("size", &BoxCollider::size); }

CollisionShape BoxCollider::WorldShape() const {
  const Node& node = GetNode();
  Quat rotation = node.Rotation();
  CollisionShape shape;
  shape.kind = CollisionShape::Kind::Box;
  shape.center = node.TransformPoint(center);
  shape.axes[0] = rotation * Vec3(1, 0, 0);
  shape.axes[1] = rotation * Vec3(0, 1, 0);
  shape.axes[2] = rotation * Vec3(0, 0, 1);
  shape.halfExtents = glm::abs(size * node.LossyScale()) * 0.5f;
  return shape;
}

}  // namespace platform
