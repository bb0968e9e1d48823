/*
 * Exposes the destruction of its own node as a method that bindings can call by name.
 */
#include "presentation/SelfDestroy.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(SelfDestroy) { type.Method("Destroy", &SelfDestroy::Destroy); }

void SelfDestroy::Destroy() { platform::Destroy(&GetNode()); }

}  // namespace quillfern::velmora
