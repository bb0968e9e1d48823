/*
 * Runs the survey in two cooperating parts: handlers that change the state and a Timeline routine
 * that waits on it. OnFirstFrame counts the questions and calls GoToNext, which moves
 * CurrentQuestion from -1 to 0; after that SelectQuestion stores a pick and GoToNext confirms it.
 * Confirming the last pick sets surveyCompleted, which lets Timeline close the panel, show the
 * thank-you and quit.
 */
#include "feedback/SurveySequence.h"

#include "platform/analytics/Analytics.h"
#include "platform/animation/Animator.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"
#include "vr/VRButton.h"

namespace quillfern::velmora {

VELMORA_REGISTER(SurveySequence, Sequence) {
  type.Field("AnswersList", &SurveySequence::AnswersList)
      .Field("QuestionText", &SurveySequence::QuestionText)
      .Field("NextText", &SurveySequence::NextText)
      .Field("NextButton", &SurveySequence::NextButton)
      .Field("Questions", &SurveySequence::Questions)
      .Field("AnswersAnimator", &SurveySequence::AnswersAnimator)
      .Field("AnswersBackground", &SurveySequence::AnswersBackground)
      .Field("ThankYouPill", &SurveySequence::ThankYouPill)
      .Method("SelectQuestion", &SurveySequence::SelectQuestion)
      .Method("GoToNext", &SurveySequence::GoToNext)
      .Method("ClearAnswers", &SurveySequence::ClearAnswers)
      .Method("DisablePanel", &SurveySequence::DisablePanel);
}

namespace {
// The layout size an answer button goes back to when its pick is taken back.
constexpr platform::Vec2 kAnswerRestingSize{0.2f, 0.2f};
constexpr const char* kDone = "Done";
}  // namespace

void SurveySequence::OnFirstFrame() {
  Sequence::OnFirstFrame();
  NumberOfQuestions = int(Questions.size());
  if (NumberOfQuestions == 0)
    platform::Log::Warning("SurveySequence on '" + GetNode().Name() + "' has no Questions; it thanks and quits at once");
  GoToNext();
}

void SurveySequence::GoToNext() {
  // A second press of "Done" must not send the last answer twice.
  if (surveyCompleted) return;
  // A press without a pick is ignored, except for the opening call, when CurrentQuestion is still
  // -1.
  if (!selectedAnswer && CurrentQuestion != -1) return;
  // With 3 questions, confirming index 2 gives 3 >= 3 and completes the survey. With none, the
  // opening call gives 0 >= 0, and LogAnswer sends nothing because there is no pick.
  if (CurrentQuestion + 1 >= NumberOfQuestions) {
    surveyCompleted = true;
    LogAnswer();
    return;
  }
  if (CurrentQuestion >= 0) {
    if (AnswersAnimator) AnswersAnimator->Play(SHOW);
    // Must run before ClearAnswers drops the pick and before the index moves on, since LogAnswer
    // reads both.
    LogAnswer();
  }
  // CurrentQuestion still names the previous question here: with 3 questions, 1 + 2 == 3 sets the
  // caption just before index 2 shows. A single question gets it on the opening call, as -1 + 2 ==
  // 1.
  if (CurrentQuestion + 2 == NumberOfQuestions && NextText) NextText->text = kDone;
  ClearAnswers();
  ++CurrentQuestion;
  if (QuestionText) QuestionText->text = Questions[size_t(CurrentQuestion)];
}

void SurveySequence::SelectQuestion(platform::Node* answer) {
  // Going on would reset the look of a button that stays picked.
  if (answer == selectedAnswer.Get()) return;
  ClearAnswers();
  selectedAnswer = answer;
}

void SurveySequence::ClearAnswers() {
  platform::Node* picked = selectedAnswer.Get();
  // Cleared before the early return, so the pick is forgotten even when AnswersList is not set.
  selectedAnswer = nullptr;
  if (!picked || !AnswersList) return;
  for (const auto& child : AnswersList->Children()) {
    if (child.get() != picked) continue;
    auto* button = picked->GetComponent<vr::VRButton>();
    auto* animator = picked->GetComponent<platform::Animator>();
    if (button && animator) animator->Play(button->animationName + "IN");
    if (auto* rect = picked->GetComponent<platform::RectTransform>()) rect->sizeDelta = kAnswerRestingSize;
  }
}

void SurveySequence::DisablePanel() {
  if (AnswersBackground) AnswersBackground->SetActive(false);
  if (NextButton) NextButton->SetActive(false);
}

void SurveySequence::LogAnswer() const {
  platform::Node* answer = selectedAnswer.Get();
  if (!answer) return;
  const platform::TextLabel* label = answer->GetComponentInChildren<platform::TextLabel>(true);
  // Keys count from 1, so index 0 is sent as question_number_1; an answer without a label sends an
  // empty text.
  platform::Analytics::LogEvent("survey_answer", {{"question_number_" + std::to_string(CurrentQuestion + 1),
                                                   label ? label->text : std::string()}});
}

platform::Routine SurveySequence::Timeline() {
  co_await platform::Until([this] { return surveyCompleted; });
  if (AnswersAnimator) AnswersAnimator->Play(HIDE);
  co_await platform::Wait(SECONDS_CLOSING);
  if (ThankYouPill) ThankYouPill->SetActive(true);
  co_await platform::Wait(SECONDS_THANKING);
  platform::Engine::Current().Quit();
}

}  // namespace quillfern::velmora
