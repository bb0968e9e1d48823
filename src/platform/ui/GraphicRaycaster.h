#pragma once
// The standard pointer ray caster of a panel: mouse and touch pointers reach its images and texts.
// A panel without one (or whose one is disabled) ignores those pointers; the gaze pointer has its
// own caster (xr/GazeRaycaster).
#include "platform/scene/Component.h"

namespace platform {

class GraphicRaycaster : public Component {};

}  // namespace platform
