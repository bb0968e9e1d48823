#pragma once
// The gaze pointer (reticle) of the headset view: each frame it casts a ray from the centre of
// the main camera and sends pointer enter and exit to what it hits. It can be enabled and
// disabled like any component; while disabled it points at nothing.
#include "platform/scene/Component.h"

namespace platform {

class GazePointer : public Component {};

}  // namespace platform
