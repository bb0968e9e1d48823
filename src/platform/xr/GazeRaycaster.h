#pragma once
// The gaze pointer's ray caster on a panel: the gaze pointer also stops at the panel's images
// that are ray-cast targets (not only at colliders).
#include "platform/scene/Component.h"

namespace platform {

class GazeRaycaster : public Component {};

}  // namespace platform
