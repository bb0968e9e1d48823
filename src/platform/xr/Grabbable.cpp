/*
 * Stores the node's pose in the hand's frame at the grab and rebuilds the world pose from it in
 * each late frame while the holder exists.
 */
#include "platform/xr/Grabbable.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(Grabbable) {}

void Grabbable::Grab(Node& hand) {
  holder_ = &hand;
  offset_ = hand.InverseTransformPoint(GetNode().Position());
  // The inverse takes the hand's rotation out, so multiplying by its current rotation later gives
  // back the node's own.
  turn_ = glm::inverse(hand.Rotation()) * GetNode().Rotation();
}

void Grabbable::Release() { holder_ = nullptr; }

void Grabbable::OnLateFrame() {
  Node* hand = holder_.Get();
  if (!hand) return;
  GetNode().SetPosition(hand->TransformPoint(offset_));
  GetNode().SetRotation(hand->Rotation() * turn_);
}

}  // namespace platform
