/*
 * Registers the axis components and the angle under the names by which content can set them.
 */
#include "character/AxisRotation.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AxisRotation) {
  type.Field("axis_x", &AxisRotation::axis_x)
      .Field("axis_y", &AxisRotation::axis_y)
      .Field("axis_z", &AxisRotation::axis_z)
      .Field("angle", &AxisRotation::angle);
}

}  // namespace quillfern::velmora
