#pragma once
// A text label placed in the world on its node's plane (local X right, Y up, facing -Z); see
// TextLabel for what it holds and what the drawing reads.
#include "platform/ui/TextLabel.h"

namespace platform {

class WorldText : public TextLabel {};

}  // namespace platform
