#include "platform/xr/GazePointer.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER_ROOT(GazePointer) {}
}  // namespace platform
