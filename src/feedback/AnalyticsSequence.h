#pragma once
// The feedback step after the trainee has watched their own answer: it scores the answer on five
// criteria from the scenario record, ticks the met ones one by one, shows a congratulation and a
// tip, explains each criterion in a pop-up, shows one do and one don't, sends
// "response_analysis" and offers to go back for another take. It ends like any call to action
// (its button or phrase) or through "try again".
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "feedback/AnswerScore.h"
#include "feedback/FeedbackCriterion.h"
#include "flow/CTASequence.h"

namespace platform {
class Animator;
class TextLabel;
}  // namespace platform

namespace quillfern::core {
class JsonStringList;
}

namespace quillfern::velmora {

class AnalyticsSequence : public CTASequence {
 public:
  /// The pop-up's animation states.
  static constexpr const char* SHOW_POPUP = "Show";
  static constexpr const char* HIDE_POPUP = "Hide";
  /// Local X given to the continue button when the step starts.
  static constexpr float CARDBOARD_ANCHOR = 5.0f;
  /// Seconds between two ticks of the checklist.
  static constexpr float SECONDS_BETWEEN_TICKS = 0.5f;
  /// Seconds HidePopup waits before hiding the pop-up.
  static constexpr float SECONDS_BEFORE_HIDING = 1.0f;

  /// The three panels; one shows at a time once a panel button is used.
  platform::Ref<platform::Node> scorePanel;
  platform::Ref<platform::Node> analysisPanel;
  platform::Ref<platform::Node> dosPanel;
  /// The three panel buttons (each with a VRButton, and a HighlightOnClick among its children).
  platform::Ref<platform::Node> scoreButton;
  platform::Ref<platform::Node> analyticsButton;
  platform::Ref<platform::Node> doAndDontButton;
  /// One check box per criterion, in checklist order; each has an animation controller with "CheckBox".
  std::vector<platform::Ref<platform::Node>> checkmarks;
  /// The congratulation heading and text, and the tip text.
  platform::Ref<platform::TextLabel> wellDoneTitle;
  platform::Ref<platform::TextLabel> wellDoneText;
  platform::Ref<platform::TextLabel> improvementText;
  /// The labels of the dos-and-don'ts panel.
  platform::Ref<platform::TextLabel> allDoText;
  platform::Ref<platform::TextLabel> allDontText;
  /// The continue and try-again buttons.
  platform::Ref<platform::Node> continuebutton;
  platform::Ref<platform::Node> tryAgainButton;
  /// Holds the buttons that open the explanation pop-ups.
  platform::Ref<platform::Node> explanationButtons;
  /// The pop-up's title and body, and its animation controller ("Show", "Hide").
  platform::Ref<platform::TextLabel> popupTitle;
  platform::Ref<platform::TextLabel> popupBody;
  platform::Ref<platform::Animator> animator;
  /// The words of the five criteria, in checklist order (authored).
  std::vector<FeedbackCriterion> criteria;

  /// Shows the score panel and plays the checklist (again).
  void ShowScorePanel();
  /// Shows the analysis panel.
  void ShowAnalysisPanel();
  /// Shows the dos-and-don'ts panel.
  void ShowDosPanel();
  /// Open the explanation pop-up of one criterion.
  void ShowPopupForResponseTime();
  void ShowPopupForConsiderateQuestions();
  void ShowPopupForEyeContact();
  void ShowPopupForName();
  void ShowPopupForListening();
  /// Hides the pop-up SECONDS_BEFORE_HIDING from now.
  void HidePopup();
  /// Sends the trainee back to the try-again step for another take and ends this step.
  void GoBackToRecording();

  /// The criteria as scored when the step started (tests, run reports).
  const AnswerScore& Score() const { return score; }

  AnalyticsSequence();
  ~AnalyticsSequence() override;

 protected:
  /// The call to action's start, then scoring, word lists, the score panel and the event.
  void OnFirstFrame() override;

 private:
  friend struct AnalyticsSequenceRegistration;
  void ScoreAnswer();
  void LoadWordLists();
  void PressScoreButton();
  void LogResponseAnalysis() const;
  void UnhighlightPreviousUnless(const platform::Node* button);
  void ShowPopupFor(const std::string& title, const std::string& body);
  void ShowPopupOf(int criterion);
  const FeedbackCriterion& Criterion(int index) const;
  platform::Routine UpdateChecklist();
  platform::Routine DelayHidingPopup();

  platform::Ref<platform::Node> previousHighlightedButton;
  std::array<std::string, AnswerScore::COUNT> wellDoneSelections;
  std::array<std::string, AnswerScore::COUNT> quickTipSelection;
  AnswerScore score;
  std::unique_ptr<core::JsonStringList> dosList;
  std::unique_ptr<core::JsonStringList> dontsList;
};

}  // namespace quillfern::velmora
