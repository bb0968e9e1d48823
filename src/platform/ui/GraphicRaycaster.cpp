/*
 * Registers GraphicRaycaster as a component type without fields.
 */
#include "platform/ui/GraphicRaycaster.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER_ROOT(GraphicRaycaster) {}
}  // namespace platform
