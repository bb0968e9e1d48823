/*
 * Registers WorldText on top of TextLabel, adding no fields.
 */
#include "platform/ui/WorldText.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER(WorldText, TextLabel) {}
}  // namespace platform
