#pragma once
// The closing step of a scenario: asks its questions one at a time, the trainee picks one of
// the answer buttons and confirms it with the next button, each confirmed answer is sent as
// "survey_answer", then a thank-you shows and the application quits. It never hands over to
// another step.
#include <string>
#include <vector>

#include "flow/Sequence.h"

namespace platform {
class Animator;
class TextLabel;
}  // namespace platform

namespace quillfern::velmora {

class SurveySequence : public Sequence {
 public:
  /// Animation state that closes the answers panel.
  static constexpr const char* HIDE = "CloseBackground";
  /// Animation state that opens the answers panel again for the next question.
  static constexpr const char* SHOW = "OpenBackground";
  /// Seconds between the last answer and the thank-you, and between the thank-you and the quit.
  static constexpr float SECONDS_CLOSING = 1.0f;
  static constexpr float SECONDS_THANKING = 11.0f;

  /// Parent of the answer buttons (each child: a VRButton, an animation controller, a label).
  platform::Ref<platform::Node> AnswersList;
  /// Shows the current question.
  platform::Ref<platform::TextLabel> QuestionText;
  /// Caption of the next button; "Done" while the last question shows.
  platform::Ref<platform::TextLabel> NextText;
  /// The next button (bound to GoToNext).
  platform::Ref<platform::Node> NextButton;
  /// The questions, in order (authored).
  std::vector<std::string> Questions;
  /// The answers panel's animation controller ("OpenBackground", "CloseBackground").
  platform::Ref<platform::Animator> AnswersAnimator;
  /// The answers panel's background.
  platform::Ref<platform::Node> AnswersBackground;
  /// The thank-you message shown at the end.
  platform::Ref<platform::Node> ThankYouPill;
  /// Number of questions, taken at start.
  int NumberOfQuestions = 0;
  /// Index of the question shown; -1 before the first.
  int CurrentQuestion = -1;
  /// The last question has been answered.
  bool surveyCompleted = false;
  /// The answer button picked for the current question, or none.
  platform::Ref<platform::Node> selectedAnswer;

  /// Picks `answer` (an answer button's node) for the current question.
  void SelectQuestion(platform::Node* answer);
  /// Confirms the picked answer and shows the next question, or completes the survey.
  void GoToNext();
  /// Takes back the highlight of the picked answer and forgets it.
  void ClearAnswers();
  /// Switches the answers panel and the next button off (the panel's closing animation calls it).
  void DisablePanel();

 protected:
  /// The base's start, then the first question.
  void OnFirstFrame() override;
  /// Waits for the last answer, closes the panel, thanks the trainee and quits.
  platform::Routine Timeline() override;

 private:
  void LogAnswer() const;
};

}  // namespace quillfern::velmora
