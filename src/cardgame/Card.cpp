/*
 * Gives a card its side and quiz data, then watches for contact with a card of the same number.
 * SetData must come first: until then Id is empty and Trigger ignores every touch. A match changes
 * both cards' labels and bodies.
 */
#include "cardgame/Card.h"

#include <charconv>

#include "platform/content/Registry.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "platform/xr/Grabbable.h"

struct CardRegistration {
  static void Describe(platform::TypeBuilder<Card>& type) {
    type.Field("label", &Card::label).EnumField("type", &Card::type, {{"Behaviour", 0}, {"Explanation", 1}});
  }
};

VELMORA_REGISTER_ROOT(Card) { CardRegistration::Describe(type); }

void Card::SetData(Type cardType, std::shared_ptr<const CardData> cardData) {
  type = cardType;
  data = std::move(cardData);
  // Reads the member because the parameter has been moved from. Null data leaves the label's text
  // as it was.
  if (label && data) label->text = type == Type::Explanation ? data->Explanation() : data->Behaviour();
}

std::optional<std::int32_t> Card::Id() const {
  if (!data) return std::nullopt;
  const std::string& text = data->Id();
  std::int32_t id = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  // The whole text must be the number: "12" gives 12, while "12a", an empty text or a value beyond
  // 32 bits gives none.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return id;
}

void Card::Trigger(platform::Collider& other) {
  Card* card = other.GetNode().GetComponent<Card>();
  // A card's own body touches its own trigger volume; that is no match.
  if (!card || card == this || !Id() || card->Id() != Id()) return;
  // Only this card's flag is set here; the other card's is set by its own Trigger.
  isConnected = true;
  for (Card* connected : {this, card}) {
    if (connected->label) connected->label->color = CONNECTED_COLOR;
    FixInPlace(*connected);
  }
}

// No hand can pick the card up any more, and its body is moved by nothing.
void Card::FixInPlace(Card& card) {
  if (auto* handle = card.GetNode().GetComponent<platform::Grabbable>()) {
    // Released before the handle is destroyed, so that a hand holding the card lets go first.
    handle->Release();
    platform::Destroy(handle);
  }
  if (auto* body = card.GetNode().GetComponent<platform::RigidBody>()) body->isKinematic = true;
}
