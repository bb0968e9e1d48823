/*
 * Registers an empty marker component; GazePointer tests the images below nodes where it is
 * enabled.
 */
#include "platform/xr/GazeRaycaster.h"

#include "platform/content/Registry.h"

namespace platform {
VELMORA_REGISTER_ROOT(GazeRaycaster) {}
}  // namespace platform
