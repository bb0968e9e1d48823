#pragma once
// The card quiz: every behaviour of the card file shows at once as an answer button, in a random
// arrangement over the slots, and the statements are asked one at a time in file order. The
// trainee answers by pressing a button or saying its behaviour. A wrong answer is marked and the
// question stays; 2.5 seconds after the right one the next statement follows and the answered
// button is greyed out. The step ends once every statement has been answered.
#include <memory>
#include <vector>

#include "cardgame/CardData.h"
#include "flow/Sequence.h"
#include "platform/content/Content.h"
#include "platform/core/Ref.h"

namespace platform {
class Animator;
class WorldText;
}  // namespace platform

namespace quillfern::velmora {

class CardGameSequence : public Sequence {
 public:
  /// Instruction shown from the second statement on.
  static constexpr const char* FOLLOWING_INSTRUCTION = "Select the appropriate option to fill in the gaps.";
  /// Seconds between a correct answer and the next statement.
  static constexpr float ADVANCE_SECONDS = 2.5f;

  /// Shows the current statement (authored).
  platform::Ref<platform::WorldText> questionText;
  /// The instruction line (authored; its first text stays for the first statement).
  platform::Ref<platform::WorldText> gameDescriptionText;
  /// An answer button: a world text, a VelVoiceButton, a box collider and a sprite anywhere in
  /// its subtree (authored).
  platform::TemplatePtr answerButtonTemplate;
  /// One slot per answer button, in order; a slot that already holds a child is used as it is (authored).
  std::vector<platform::Ref<platform::Node>> explanationCardPositions;
  /// Animates the question panel; its node is shown when the quiz begins (authored).
  platform::Ref<platform::Animator> questionAnimator;
  /// Shown when the quiz is over (authored).
  platform::Ref<platform::Node> endgameText;

  /// The statement being asked, or null before the first.
  const std::shared_ptr<const CardData>& CurrentQuestion() const { return currentQuestion; }
  /// The cards answered correctly, in answer order.
  const std::vector<std::shared_ptr<const CardData>>& AnsweredCards() const { return answeredCards; }

 protected:
  /// Waits for the cards, lays out the buttons, asks every statement, then shows the end text.
  platform::Routine Timeline() override;

 private:
  platform::Routine SpawnCards();
  void CheckAnswer(platform::Node* answerObject);
  bool IsCorrectAnswerSelected() const { return correctAnswerSelected; }
  platform::Node* AnswerButtonIn(platform::Node& slot, const CardData& card);
  void GreyOut(platform::Node& button);

  std::vector<std::shared_ptr<const CardData>> shuffledCards;
  std::vector<std::shared_ptr<const CardData>> answeredCards;
  std::vector<platform::Ref<platform::Node>> answers;
  bool correctAnswerSelected = false;
  std::shared_ptr<const CardData> currentQuestion;
  std::vector<std::shared_ptr<const CardData>> cachedCards;
};

}  // namespace quillfern::velmora
