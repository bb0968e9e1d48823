#pragma once
// A handle by which a tracked hand picks a node up: while held, the node follows the hand,
// keeping the pose it had relative to the hand when it was grabbed. Removing the handle lets go
// and keeps the node from being picked up again.
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Node;

class Grabbable : public Component {
 public:
  /// Starts following `hand` from its pose now (a hand already holding it hands it over).
  void Grab(Node& hand);
  /// Lets go; the node stays where it is.
  void Release();
  /// The hand holding the node, or nullptr.
  Node* Holder() const { return holder_.Get(); }

 protected:
  /// Follows the holder, after the hands have moved in the frame tick.
  void OnLateFrame() override;

 private:
  Ref<Node> holder_;
  Vec3 offset_{0.0f};            // the node's position in the hand's frame
  Quat turn_{1.0f, 0.0f, 0.0f, 0.0f};  // the node's rotation relative to the hand's
};

}  // namespace platform
