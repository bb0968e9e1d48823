/*
 * Passes trigger entries up the node tree to a card.
 */
#include "cardgame/ChildTrigger.h"

#include "cardgame/Card.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

VELMORA_REGISTER_ROOT(ChildTrigger) {}

void ChildTrigger::OnTriggerEnter(platform::Collider& other) {
  for (platform::Node* node = &GetNode(); node; node = node->Parent()) {
    if (auto* card = node->GetComponent<Card>()) {
      card->Trigger(other);
      // Stops at the nearest card, so an outer card is not told.
      return;
    }
  }
}
