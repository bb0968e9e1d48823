#pragma once
// On a child node of a card that holds a trigger volume: whatever enters the volume is handed to
// the card of this node or of its nearest ancestor.
#include "platform/scene/Component.h"

class ChildTrigger : public platform::Component {
 protected:
  /// Calls Card::Trigger with `other` on the nearest card at or above this node.
  void OnTriggerEnter(platform::Collider& other) override;
};
