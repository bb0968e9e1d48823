#pragma once
// A sprite drawn in the world on its node's plane (local X right, Y up), centred on the node.
// Always among the see-through things.
#include <string>

#include "platform/graphics/Drawable.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class SpriteRenderer : public Component, public Drawable {
 public:
  /// Content path of the sprite image; empty draws a plain rectangle.
  std::string sprite;
  /// Tint multiplied with the sprite.
  Color color = Color::White();
  /// Size of the drawn quad in the node's local units.
  Vec2 size{1.0f, 1.0f};
  /// Sprites with a higher order are drawn over lower ones.
  int sortingOrder = 0;

  /// In camera views that draw the node's layer: a see-through item.
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;
};

}  // namespace platform
