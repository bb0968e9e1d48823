#pragma once
// A text label on a panel (under a Canvas); see TextLabel for what it holds and what the drawing reads.
#include "platform/ui/TextLabel.h"

namespace platform {

class Text : public TextLabel {};

}  // namespace platform
