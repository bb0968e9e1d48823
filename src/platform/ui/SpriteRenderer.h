#pragma once
// A sprite drawn in the world on its node's plane (local X right, Y up), centred on the node.
// The drawing reads sprite, color, size, sortingOrder and the node's LocalToWorld().
#include <string>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class SpriteRenderer : public Component {
 public:
  /// Content path of the sprite image; empty draws a plain rectangle.
  std::string sprite;
  /// Tint multiplied with the sprite.
  Color color = Color::White();
  /// Size of the drawn quad in the node's local units.
  Vec2 size{1.0f, 1.0f};
  /// Sprites with a higher order are drawn over lower ones.
  int sortingOrder = 0;
};

}  // namespace platform
