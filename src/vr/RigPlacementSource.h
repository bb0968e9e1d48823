#pragma once
// What the views that re-base on a newly placed user listen to: the event raised after each
// placement of the rig. The step player provides it, and the views find it among the loaded
// components, so the rig's views need not know the steps.
#include "platform/core/Event.h"

namespace quillfern::vr {

class RigPlacementSource {
 public:
  virtual ~RigPlacementSource() = default;
  /// Raised after each placement of the rig; lives as long as the component providing it.
  virtual platform::Event<>& RigPlacedEvent() = 0;
};

}  // namespace quillfern::vr
