/*
 * Computes a rectangle's size and its node's local position from anchors, pivot and parent
 * rectangle, remembering both for the next layout.
 */
#include "platform/ui/RectTransform.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(RectTransform) {
  type.Field("anchorMin", &RectTransform::anchorMin)
      .Field("anchorMax", &RectTransform::anchorMax)
      .Field("anchoredPosition", &RectTransform::anchoredPosition)
      .Field("sizeDelta", &RectTransform::sizeDelta)
      .Field("pivot", &RectTransform::pivot);
}

Vec2 RectTransform::Size() const { return laidOut_ ? size_ : sizeDelta; }

Rect RectTransform::LocalRect() const {
  Vec2 size = Size();
  return {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
}

void RectTransform::LayoutIn(const Rect& parentRect) {
  Node& node = GetNode();
  Vec3 local = node.LocalPosition();
  // Adds whatever other code moved the node by since the last layout; otherwise the write below
  // would undo that move.
  if (laidOut_) anchoredPosition += Vec2(local.x, local.y) - lastPosition_;
  Vec2 parentSize(parentRect.width, parentRect.height);
  // With anchors 0 and 1, a parent width of 800 and a sizeDelta of -20, the width is 780.
  size_ = (anchorMax - anchorMin) * parentSize + sizeDelta;
  Vec2 reference = Vec2(parentRect.x, parentRect.y) + glm::mix(anchorMin, anchorMax, pivot) * parentSize;
  Vec2 position = reference + anchoredPosition;
  node.SetLocalPosition({position.x, position.y, local.z});
  lastPosition_ = position;
  laidOut_ = true;
}

void RectTransform::SetLaidOutSize(Vec2 size) {
  size_ = size;
  // Records the current position as the baseline, so that a following LayoutIn does not mistake
  // the whole local position for a move.
  if (!laidOut_) {
    Vec3 local = GetNode().LocalPosition();
    lastPosition_ = {local.x, local.y};
  }
  laidOut_ = true;
}

std::array<Vec3, 4> RectTransform::WorldCorners() const {
  Rect r = LocalRect();
  const Node& node = GetNode();
  return {node.TransformPoint({r.x, r.y, 0}), node.TransformPoint({r.x, r.y + r.height, 0}),
          node.TransformPoint({r.x + r.width, r.y + r.height, 0}), node.TransformPoint({r.x + r.width, r.y, 0})};
}

}  // namespace platform
