#pragma once
// A card of the hand-held variant of the quiz: it shows one side of a quiz card (the behaviour
// or the statement) and can be picked up by a hand. Touching the card of the other side of the
// same quiz card connects them: both labels turn green, and both stay where they are and can no
// longer be picked up. The card game step does not use these cards.
#include <cstdint>
#include <memory>
#include <optional>

#include "cardgame/CardData.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {
class Collider;
class TextLabel;
}  // namespace platform

class Card : public platform::Component {
 public:
  /// Which side of a quiz card it shows.
  enum class Type : std::int32_t { Behaviour = 0, Explanation = 1 };

  /// Colour of both labels once two cards are connected.
  static constexpr platform::Color CONNECTED_COLOR{0.0f, 1.0f, 0.0f, 1.0f};

  /// Shows the side (authored).
  platform::Ref<platform::TextLabel> label;
  /// The side shown.
  Type type = Type::Behaviour;
  /// The quiz card it belongs to; none until SetData.
  std::shared_ptr<const CardData> data;
  /// Set once another card of the same quiz card touched this one.
  bool isConnected = false;

  /// Stores the side and the card; the label shows the statement for Explanation, the behaviour otherwise.
  void SetData(Type cardType, std::shared_ptr<const CardData> cardData);
  /// The quiz card's number; none without data or when its Id is not a 32-bit whole number.
  std::optional<std::int32_t> Id() const;
  /// Not yet connected.
  bool IsNotConnected() const { return !isConnected; }
  /// Another collider touched the card: when it belongs to another card of the same number, this
  /// card is connected, both labels turn green and both cards are fixed in place.
  void Trigger(platform::Collider& other);

 private:
  static void FixInPlace(Card& card);
};
