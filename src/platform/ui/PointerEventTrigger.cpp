/*
 * Registers PointerEventTrigger without fields; its events are not registered.
 */
#include "platform/ui/PointerEventTrigger.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER_ROOT(PointerEventTrigger) {}
}  // namespace platform
