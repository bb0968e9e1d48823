#pragma once
// Rectangles of the user-interface model: a RectTransform gives its node a rectangle, placed
// against the rectangle of the nearest ancestor that has one (anchors, anchored position, size,
// pivot). Units are panel units; the node's own transform (position, rotation, scale) carries the
// rectangle into the world, so the drawing reads: the node's LocalToWorld() and LocalRect().
#include <array>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class RectTransform : public Component {
 public:
  /// Lower-left and upper-right anchors as fractions of the parent's rectangle.
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  /// Position of the pivot relative to the anchors' reference point, in panel units.
  Vec2 anchoredPosition{0.0f, 0.0f};
  /// Size added to the anchors' span (the size itself when both anchors coincide), in panel units.
  Vec2 sizeDelta{100.0f, 100.0f};
  /// Point of the rectangle that sits at the node's origin, as fractions of its size.
  Vec2 pivot{0.5f, 0.5f};

  /// Size of the rectangle from the last layout (sizeDelta before the first one), in panel units.
  Vec2 Size() const;
  /// The rectangle in the node's local units: lower-left corner relative to the pivot, and size.
  Rect LocalRect() const;
  /// Places this rectangle in `parentRect` (the parent's LocalRect): updates Size() and the
  /// node's local X and Y. A local position changed by other code since the last layout moves
  /// anchoredPosition along, so both ways of moving a panel element agree.
  void LayoutIn(const Rect& parentRect);
  /// Sets the size directly (panel roots placed by their Canvas).
  void SetLaidOutSize(Vec2 size);
  /// World positions of the corners: lower-left, upper-left, upper-right, lower-right.
  std::array<Vec3, 4> WorldCorners() const;

 private:
  Vec2 size_{0.0f, 0.0f};
  Vec2 lastPosition_{0.0f, 0.0f};
  bool laidOut_ = false;
};

}  // namespace platform
