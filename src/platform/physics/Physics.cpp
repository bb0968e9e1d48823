#include "platform/physics/Physics.h"

#include "platform/physics/Collider.h"
#include "platform/scene/Node.h"

namespace platform::Physics {

bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, std::uint32_t layerMask, RaycastHit& hit) {
  float length = glm::length(direction);
  if (length < 1e-8f || !(maxDistance >= 0)) return false;
  Vec3 unit = direction / length;
  bool found = false;
  for (Collider* collider : Collider::Active()) {
    if (!((layerMask >> collider->GetNode().Layer()) & 1u)) continue;
    float distance = 0;
    if (!collider->WorldShape().IntersectRay(origin, unit, found ? hit.distance : maxDistance, distance)) continue;
    if (found && distance >= hit.distance) continue;
    found = true;
    hit = {collider, &collider->GetNode(), origin + unit * distance, distance};
  }
  return found;
}

}  // namespace platform::Physics
