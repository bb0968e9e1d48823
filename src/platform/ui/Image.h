#pragma once
// A panel image: a sprite (or a plain rectangle without one) tinted by a colour, filling its
// node's RectTransform. The drawing reads color, sprite and the rectangle.
#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Image : public Component {
 public:
  /// Tint multiplied with the sprite (the fill colour without one).
  Color color = Color::White();
  /// Content path of the sprite image; empty draws a plain rectangle.
  std::string sprite;
  /// Whether pointer rays (tap, gaze) stop at this image.
  bool raycastTarget = true;
};

}  // namespace platform
