/*
 * Runs the card quiz as one timeline coroutine and reacts to button presses in between. Timeline
 * polls the loader until cards arrive, starts SpawnCards to fill the slots, then asks card after
 * card. SpawnCards wires each open button to CheckAnswer, which compares the press with
 * currentQuestion and sets correctAnswerSelected; Timeline waits on that flag, records the card in
 * answeredCards and starts SpawnCards again to grey it out. The slot check has to come before the
 * first SpawnCards, which indexes the slots without a check of its own.
 */
#include "cardgame/CardGameSequence.h"

#include <algorithm>

#include "cardgame/VelmoraCsvLoader.h"
#include "core/ArrayExtensions.h"
#include "platform/animation/Animator.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Node.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/ui/WorldText.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "voice/VelVoiceButton.h"

namespace quillfern::velmora {

VELMORA_REGISTER(CardGameSequence, Sequence) {
  type.Field("questionText", &CardGameSequence::questionText)
      .Field("gameDescriptionText", &CardGameSequence::gameDescriptionText)
      .Field("answerButtonTemplate", &CardGameSequence::answerButtonTemplate)
      .Field("explanationCardPositions", &CardGameSequence::explanationCardPositions)
      .Field("questionAnimator", &CardGameSequence::questionAnimator)
      .Field("endgameText", &CardGameSequence::endgameText);
}

namespace {

constexpr platform::Color kAnsweredSprite{0.0f, 0.0f, 0.0f, 0.3f};
constexpr platform::Color kAnsweredText{0.5f, 0.5f, 0.5f, 1.0f};

template <class T>
T* InSubtree(platform::Node& node) {
  return node.GetComponentInChildren<T>(true);
}

// Compares pointers, not texts, so two cards with equal wording stay distinct. This works because
// the quiz's card lists hold copies of the same shared pointers.
bool Contains(const std::vector<std::shared_ptr<const CardData>>& cards, const std::shared_ptr<const CardData>& card) {
  return std::find(cards.begin(), cards.end(), card) != cards.end();
}

}  // namespace

platform::Routine CardGameSequence::Timeline() {
  co_await platform::Wait(0.7);
  if (questionAnimator) questionAnimator->GetNode().SetActive(true);
  // The loader reads its files in routines, so cards may be missing for some frames. An empty list
  // counts as not yet loaded and is asked for again.
  while (cachedCards.empty()) {
    // Without a loader the lookup logs its error at each attempt, and the step waits to be skipped.
    if (auto* loader = VelmoraCsvLoader::Instance())
      if (auto cards = loader->GetCards()) cachedCards = std::move(*cards);
    // Gives up the frame on each round; without it the loop would spin inside one resume and the
    // loader's routines could not go on.
    co_await platform::EndOfFrame();
  }
  // SpawnCards reads one slot per card by index, so 6 cards with 5 slots would run past the end.
  // Surplus slots are harmless and stay unused.
  if (explanationCardPositions.size() < cachedCards.size()) {
    platform::Log::Error("CardGameSequence.Timeline: " + std::to_string(cachedCards.size()) + " cards but " +
                         std::to_string(explanationCardPositions.size()) + " slots. Not enough positions provided!");
    co_return;
  }
  // The buttons follow this copy while the questions follow cachedCards, so rearranging one leaves
  // the order of the other alone.
  shuffledCards = cachedCards;
  util::ArrayExtensions::Randomized(shuffledCards);
  answeredCards.clear();
  StartRoutine(SpawnCards());
  for (const auto& card : cachedCards) {
    if (!answeredCards.empty() && gameDescriptionText) gameDescriptionText->text = FOLLOWING_INSTRUCTION;
    // Must be cleared before the wait below, or the previous card's right answer would satisfy it
    // at once.
    correctAnswerSelected = false;
    currentQuestion = card;
    if (questionText) questionText->text = card->Explanation();
    co_await platform::Until([this] { return IsCorrectAnswerSelected(); });
    co_await platform::Wait(ADVANCE_SECONDS);
    answeredCards.push_back(card);
    StartRoutine(SpawnCards());
  }
  if (questionText) questionText->GetNode().SetActive(false);
  co_await platform::Wait(1.0);
  if (endgameText) endgameText->SetActive(true);
  co_await platform::Wait(3.0);
  platform::Log::Info("Card Game Complete!");
}

// Each run wires every unanswered button once more, so after k correct answers such a button
// carries k + 1 callbacks, each checking the same answer.
platform::Routine CardGameSequence::SpawnCards() {
  // With 3 cards, the passes at 0, 1 and 2 answered cards go through the slots; the one at 3 finds
  // equal sizes and leaves the buttons as they are.
  if (answeredCards.size() != shuffledCards.size()) {
    for (size_t i = 0; i < shuffledCards.size(); ++i) {
      platform::Node* slot = explanationCardPositions[i].Get();
      const auto& card = shuffledCards[i];
      platform::Node* button = slot ? AnswerButtonIn(*slot, *card) : nullptr;
      // A missing slot or button costs only this card its button; the other slots are still
      // filled.
      if (!button) continue;
      // Tested before the wiring, so an answered button gets no further callback.
      if (Contains(answeredCards, card)) {
        GreyOut(*button);
        continue;
      }
      auto* voice = InSubtree<VelVoiceButton>(*button);
      if (!voice) continue;
      voice->activationPhrase = card->Behaviour();
      // The callback may outlive the step or the button, so it holds references that it tests
      // before use instead of raw pointers.
      voice->onClick.Add([self = platform::Ref<CardGameSequence>(this), node = platform::Ref<platform::Node>(button)] {
        if (self && node) self->CheckAnswer(node.Get());
      });
      answers.emplace_back(button);
    }
  }
  // Nothing follows this wait; it is the body's only co_await and so what makes the function a
  // coroutine.
  co_await platform::NextFrame();
}

// The slot's first child, or a new button from the template showing and named for the card's behaviour.
platform::Node* CardGameSequence::AnswerButtonIn(platform::Node& slot, const CardData& card) {
  // Later passes find the button made by the first one here. A child that was already in the slot
  // keeps its own text, and CheckAnswer judges by that text.
  if (slot.ChildCount() > 0) return slot.Child(0);
  auto* content = platform::Content::Current();
  if (!answerButtonTemplate || !content) {
    platform::Log::Error("CardGameSequence on '" + GetNode().Name() + "' has no answerButtonTemplate to make the button of '" +
                         card.Behaviour() + "'; set it in the step's template");
    return nullptr;
  }
  platform::Node* button = content->Instantiate(*answerButtonTemplate, &slot);
  if (!button) return nullptr;
  // Named for its behaviour, so that scripts and dumps can tell the buttons apart.
  button->SetName(card.Behaviour());
  if (auto* label = InSubtree<platform::WorldText>(*button)) label->text = card.Behaviour();
  return button;
}

// Each part is optional: a button lacking one of them is still greyed out and switched off as far
// as its other parts allow.
void CardGameSequence::GreyOut(platform::Node& button) {
  if (auto* sprite = InSubtree<platform::SpriteRenderer>(button)) sprite->color = kAnsweredSprite;
  if (auto* label = InSubtree<platform::WorldText>(button)) label->color = kAnsweredText;
  if (auto* collider = InSubtree<platform::BoxCollider>(button)) collider->SetEnabled(false);
  if (auto* voice = InSubtree<VelVoiceButton>(button)) voice->SetEnabled(false);
}

// Exact comparison of the button's text with the statement's behaviour: a button that shows the
// same behaviour as the right card counts as right too.
void CardGameSequence::CheckAnswer(platform::Node* answerObject) {
  auto* label = InSubtree<platform::WorldText>(*answerObject);
  auto* voice = InSubtree<VelVoiceButton>(*answerObject);
  if (!label || !voice || !currentQuestion) return;
  auto* library = VelmoraAudioLibrary::Instance();
  voice->shouldPlayAnimationOnTrigger = true;
  if (currentQuestion->Behaviour() != label->text) {
    voice->clip = library ? library->cardButtonWrong : nullptr;
    // CardItemTint::Show tests for this exact state name and for the one of the right answer
    // below, so a rename has to cover both files.
    voice->animationName = "CardItemWrong";
    return;
  }
  voice->animationName = "CardItemCorrect";
  // Locks the button at once, since GreyOut reaches it only after the pause of ADVANCE_SECONDS.
  if (auto* collider = InSubtree<platform::BoxCollider>(*answerObject)) collider->SetEnabled(false);
  voice->SetEnabled(false);
  voice->clip = library ? library->cardButtonCorrect : nullptr;
  // Ends the wait in Timeline, which then moves on to the next card.
  correctAnswerSelected = true;
}

}  // namespace quillfern::velmora
