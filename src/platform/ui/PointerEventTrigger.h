#pragma once
// Receives pointer enter and exit for its node (and for nodes below it that have no trigger of
// their own): the gaze pointer raises them when what it looks at changes.
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Node;

/// Where a pointer met the node it entered or left.
struct PointerEventData {
  /// The node the ray met (this trigger's node or one below it).
  Ref<Node> hitNode;
  /// World position of the hit (at exit: the last one seen).
  Vec3 worldPosition{0.0f};
  /// Distance from the pointer's origin, in world units.
  float distance = 0.0f;
};

class PointerEventTrigger : public Component {
 public:
  /// Raised when a pointer starts to point at the node.
  Event<const PointerEventData&> pointerEnter;
  /// Raised when the pointer leaves it (also when the pointer is disabled or the node deactivated).
  Event<const PointerEventData&> pointerExit;
};

}  // namespace platform
