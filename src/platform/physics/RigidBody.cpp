#include "platform/physics/RigidBody.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER_ROOT(RigidBody) {
  type.Field("isKinematic", &RigidBody::isKinematic).Field("useGravity", &RigidBody::useGravity);
}
}  // namespace platform
