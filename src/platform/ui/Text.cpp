/*
 * Registers Text on top of TextLabel, adding no fields.
 */
#include "platform/ui/Text.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER(Text, TextLabel) {}
}  // namespace platform
