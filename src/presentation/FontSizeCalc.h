#pragma once
// Reports, for the scene author, the font size a text label on this node would need at the
// starting step's scale: the product of the node's and its ancestors' X scales and the label's
// font scale, and the font size corrected by it.
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class FontSizeCalc : public platform::Component {
 public:
  /// Factor from the label's font size to the starting step's font size, before the scale.
  static constexpr float START_SEQUENCE_FONT_FACTOR = 0.01432315f;

  /// Logs "Total scale: " and "Font size for starting sequence" with their figures; nothing
  /// without a text label on the node.
  void CalcSize();
};

}  // namespace quillfern::velmora
