/*
 * Shows the trainee how the recorded answer scored and offers the way back to recording. The first
 * frame scores the active scenario's measurements once, starts loading the do and don't lists,
 * opens the score panel and sends the result to analytics. After that the registered methods drive
 * it: three of them switch between panels that replace one another, and others open or close a
 * popup about one criterion. The score, the authored criteria and the checkmarks are matched by
 * position, so their orders must agree. GoBackToRecording marks the step as completed.
 */
#include "feedback/AnalyticsSequence.h"

#include <fstream>
#include <sstream>

#include "avatars/AvatarManager.h"
#include "core/JsonStringList.h"
#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "flow/SequenceManager.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/analytics/Analytics.h"
#include "platform/animation/Animator.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/ui/TextLabel.h"
#include "vr/HighlightOnClick.h"
#include "vr/VRButton.h"
#include "vr/VRModes.h"

namespace quillfern::velmora {

struct AnalyticsSequenceRegistration {
  static void Describe(platform::TypeBuilder<AnalyticsSequence>& type) {
    // The strings are the names the type registry knows these members by, so they are separate
    // from the C++ names and a rename on one side does not carry over to the other.
    type.Field("scorePanel", &AnalyticsSequence::scorePanel)
        .Field("analysisPanel", &AnalyticsSequence::analysisPanel)
        .Field("dosPanel", &AnalyticsSequence::dosPanel)
        .Field("scoreButton", &AnalyticsSequence::scoreButton)
        .Field("analyticsButton", &AnalyticsSequence::analyticsButton)
        .Field("doAndDontButton", &AnalyticsSequence::doAndDontButton)
        .Field("checkmarks", &AnalyticsSequence::checkmarks)
        .Field("wellDoneTitle", &AnalyticsSequence::wellDoneTitle)
        .Field("wellDoneText", &AnalyticsSequence::wellDoneText)
        .Field("improvementText", &AnalyticsSequence::improvementText)
        .Field("allDoText", &AnalyticsSequence::allDoText)
        .Field("allDontText", &AnalyticsSequence::allDontText)
        .Field("continuebutton", &AnalyticsSequence::continuebutton)
        .Field("tryAgainButton", &AnalyticsSequence::tryAgainButton)
        .Field("explanationButtons", &AnalyticsSequence::explanationButtons)
        .Field("popupTitle", &AnalyticsSequence::popupTitle)
        .Field("popupBody", &AnalyticsSequence::popupBody)
        .Field("animator", &AnalyticsSequence::animator)
        .Field("criteria", &AnalyticsSequence::criteria)
        .PrivateField("previousHighlightedButton", &AnalyticsSequence::previousHighlightedButton)
        .Method("ShowScorePanel", &AnalyticsSequence::ShowScorePanel)
        .Method("ShowAnalysisPanel", &AnalyticsSequence::ShowAnalysisPanel)
        .Method("ShowDosPanel", &AnalyticsSequence::ShowDosPanel)
        .Method("ShowPopupForResponseTime", &AnalyticsSequence::ShowPopupForResponseTime)
        .Method("ShowPopupForConsiderateQuestions", &AnalyticsSequence::ShowPopupForConsiderateQuestions)
        .Method("ShowPopupForEyeContact", &AnalyticsSequence::ShowPopupForEyeContact)
        .Method("ShowPopupForName", &AnalyticsSequence::ShowPopupForName)
        .Method("ShowPopupForListening", &AnalyticsSequence::ShowPopupForListening)
        .Method("HidePopup", &AnalyticsSequence::HidePopup)
        .Method("GoBackToRecording", &AnalyticsSequence::GoBackToRecording);
  }
};

VELMORA_REGISTER(AnalyticsSequence, CTASequence) { AnalyticsSequenceRegistration::Describe(type); }

namespace {

// Appended directly to the content folder's path, hence the leading slash.
constexpr const char* kDosFile = "/General/dos.json";
constexpr const char* kDontsFile = "/General/donts.json";
constexpr const char* kListeningWordsFile = "/General/listeningWords.json";
// Position of active listening among the criteria; it selects that criterion's popup and the tip
// shown when nothing was missed.
constexpr int kActiveListening = 4;

// An unset reference is passed over here and in SetText, so a scene that lacks some panels or
// labels still runs.
void SetActive(const platform::Ref<platform::Node>& node, bool active) {
  if (node) node->SetActive(active);
}

void SetText(const platform::Ref<platform::TextLabel>& label, const std::string& text) {
  if (label) label->text = text;
}

const char* TrueOrFalse(bool value) { return value ? "True" : "False"; }

// Why the listening-word list cannot have been counted ("" when it can): the recording step
// counts its entries, so a list that is missing, not an array of strings or empty leaves the
// count meaningless.
std::string ListeningWordsProblem(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "there is no readable file there";
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> words;
  std::string error;
  if (!core::JsonStringList::Parse(text.str(), words, error)) return "it is not a JSON array of strings: " + error;
  // An empty array parses without error and therefore needs its own test.
  if (words.empty()) return "it holds no words";
  return {};
}

// Without a manager or an active scenario, a default-constructed Scenario is scored instead. It is
// static because the function returns a reference.
const Scenario& ActiveScenario() {
  static const Scenario kNoMeasurements;
  ScenarioManager* scenarios = ScenarioManager::Instance();
  return scenarios && scenarios->activeScenario ? *scenarios->activeScenario : kNoMeasurements;
}

}  // namespace

// Constructor and destructor are defined here, where the include above makes core::JsonStringList
// a complete type for the lists the sequence holds.
AnalyticsSequence::AnalyticsSequence() = default;
AnalyticsSequence::~AnalyticsSequence() = default;

// ScoreAnswer has to run before PressScoreButton and LogResponseAnalysis, because the checklist
// and the analytics event both read `score`. The two texts are emptied before the press so that no
// authored placeholder shows while the ticks are still appearing.
void AnalyticsSequence::OnFirstFrame() {
  CTASequence::OnFirstFrame();
  SetActive(tryAgainButton, true);
  if (continuebutton) {
    // Only x is replaced; the authored height and depth stay.
    const platform::Vec3 at = continuebutton->LocalPosition();
    continuebutton->SetLocalPosition({CARDBOARD_ANCHOR, at.y, at.z});
  }
  SetActive(explanationButtons, true);
  if (criteria.size() != size_t(AnswerScore::COUNT))
    platform::Log::Warning("AnalyticsSequence on '" + GetNode().Name() + "' has the words of " +
                           std::to_string(criteria.size()) + " criteria, expected " + std::to_string(AnswerScore::COUNT) +
                           "; the criteria without words show empty texts");
  if (AvatarManager* avatars = AvatarManager::Existing()) avatars->ToggleAvatarVisibility(false);
  if (VelmoraAbstractEnvironment* environment = VelmoraAbstractEnvironment::Instance()) environment->ReSeatAvatar();
  ScoreAnswer();
  LoadWordLists();
  SetText(wellDoneText, "");
  SetText(improvementText, "");
  PressScoreButton();
  LogResponseAnalysis();
}

// The word list is read here only to decide whether the scenario's listening count means anything.
// With an unusable list `problem` is not empty, AnswerScore::Of receives false, and active
// listening counts as not met whatever was measured.
void AnalyticsSequence::ScoreAnswer() {
  const std::string listPath = platform::Paths::ContentFolder() + kListeningWordsFile;
  const std::string problem = ListeningWordsProblem(listPath);
  if (!problem.empty())
    platform::Log::Warning("The listening-word list " + listPath + " cannot be used (" + problem +
                           "): active listening is marked as not met. Put a JSON array of single words there.");
  score = AnswerScore::Of(ActiveScenario(), problem.empty());
  platform::Log::Info(score.EyeContactLine());
  platform::Log::Info(score.NameLine());
}

void AnalyticsSequence::LoadWordLists() {
  const std::string& folder = platform::Paths::ContentFolder();
  // Picks one random entry for the label; an empty list leaves the label's text alone. Using the
  // size as upper bound relies on Range excluding it: with 3 entries the index is 0, 1 or 2.
  auto showOneOf = [](const core::JsonStringList& list, const platform::Ref<platform::TextLabel>& label) {
    if (!list.empty()) SetText(label, list[size_t(platform::Random::Range(0, int(list.size())))]);
  };
  dosList = std::make_unique<core::JsonStringList>(folder + kDosFile);
  dosList->onLoaded.Add([this, showOneOf] { showOneOf(*dosList, allDoText); });
  dontsList = std::make_unique<core::JsonStringList>(folder + kDontsFile);
  dontsList->onLoaded.Add([this, showOneOf] { showOneOf(*dontsList, allDontText); });
}

// Opens the first panel through the button's own click event, so its listeners run as they do for
// a press. On that path ShowScorePanel is not called from here: the panel depends on the button
// being wired to it, and a second call would start the checklist twice.
void AnalyticsSequence::PressScoreButton() {
  vr::VRButton* button = scoreButton ? scoreButton->GetComponent<vr::VRButton>() : nullptr;
  if (!button) {
    platform::Log::Warning("AnalyticsSequence on '" + GetNode().Name() +
                           "' has no scoreButton with a VRButton; the score panel opens without it");
    ShowScorePanel();
    return;
  }
  button->onClick.Invoke();
}

void AnalyticsSequence::LogResponseAnalysis() const {
  // The four yes-or-no results go out as the texts "True" and "False", the response time as a
  // number.
  platform::Analytics::LogEvent("response_analysis",
                                {{"response_time", double(score.responseTime)},
                                 {"considerate_questions", TrueOrFalse(score.considerateQuestions)},
                                 {"eye_contact", TrueOrFalse(score.eyeContact)},
                                 {"calling_by_name", TrueOrFalse(score.addressedByName)},
                                 {"active_listening_words", TrueOrFalse(score.activeListening)}});
}

// Stands in an empty criterion for any position outside the authored list, so callers may pass
// each score position without checking the list's length.
const FeedbackCriterion& AnalyticsSequence::Criterion(int index) const {
  static const FeedbackCriterion kUnwritten;
  if (index >= 0 && size_t(index) < criteria.size()) return criteria[size_t(index)];
  return kUnwritten;
}

// Goes through the criteria in order, ticking the met ones with a pause after each, and collects
// candidate texts at the front of the two selection arrays. If positions 0 and 2 are met and have
// congratulations while 1, 3 and 4 are missed, two congratulations and three tips are collected,
// and one of each is drawn at random. The texts appear only after the last pause. Each opening of
// the score panel runs this again, so the drawn texts can change between visits.
platform::Routine AnalyticsSequence::UpdateChecklist() {
  int congratulations = 0;
  int tips = 0;
  for (int i = 0; i < AnswerScore::COUNT; ++i) {
    const FeedbackCriterion& words = Criterion(i);
    if (!score.Met(i)) {
      quickTipSelection[size_t(tips++)] = words.tip;
      continue;
    }
    // A met criterion without a congratulation still gets its tick; it only stays out of the draw,
    // which therefore never picks an empty text.
    if (!words.congratulation.empty()) wellDoneSelections[size_t(congratulations++)] = words.congratulation;
    platform::Node* box = size_t(i) < checkmarks.size() ? checkmarks[size_t(i)].Get() : nullptr;
    if (platform::Animator* tick = box ? box->GetComponent<platform::Animator>() : nullptr) tick->Play("CheckBox");
    co_await platform::Wait(SECONDS_BETWEEN_TICKS);
  }
  if (congratulations > 0) {
    SetText(wellDoneText, wellDoneSelections[size_t(platform::Random::Range(0, congratulations))]);
  } else {
    SetText(wellDoneText, "");
    if (wellDoneTitle) wellDoneTitle->GetNode().SetActive(false);
  }
  // With every criterion met there is no tip to draw, so the one for active listening is shown.
  SetText(improvementText,
          tips > 0 ? quickTipSelection[size_t(platform::Random::Range(0, tips))] : Criterion(kActiveListening).tip);
}

// Must be called before previousHighlightedButton is overwritten, since it reads the old value.
// Pressing the button that is already current leaves its highlight alone.
void AnalyticsSequence::UnhighlightPreviousUnless(const platform::Node* button) {
  platform::Node* previous = previousHighlightedButton.Get();
  if (!previous || previous == button) return;
  auto* highlight = previous->GetComponentInChildren<vr::HighlightOnClick>(true);
  if (highlight && highlight->animationController) highlight->animationController->Play("UnHighlight");
}

void AnalyticsSequence::ShowScorePanel() {
  UnhighlightPreviousUnless(scoreButton.Get());
  SetActive(analysisPanel, false);
  SetActive(dosPanel, false);
  SetActive(scorePanel, true);
  previousHighlightedButton = scoreButton;
  SetActive(explanationButtons, true);
  StartRoutine(UpdateChecklist());
}

// The explanation buttons belong to the score panel's criteria, so they are hidden here and
// ShowScorePanel brings them back.
void AnalyticsSequence::ShowDosPanel() {
  UnhighlightPreviousUnless(doAndDontButton.Get());
  SetActive(scorePanel, false);
  SetActive(analysisPanel, false);
  SetActive(dosPanel, true);
  SetActive(explanationButtons, false);
  previousHighlightedButton = doAndDontButton;
}

void AnalyticsSequence::ShowAnalysisPanel() {
  UnhighlightPreviousUnless(analyticsButton.Get());
  SetActive(scorePanel, false);
  SetActive(dosPanel, false);
  SetActive(analysisPanel, true);
  previousHighlightedButton = analyticsButton;
}

// The texts are set before the animation starts, so the popup does not open with the previous
// criterion's words.
void AnalyticsSequence::ShowPopupFor(const std::string& title, const std::string& body) {
  SetText(popupTitle, title);
  SetText(popupBody, body);
  if (animator) animator->Play(SHOW_POPUP);
}

void AnalyticsSequence::ShowPopupOf(int criterion) {
  ShowPopupFor(Criterion(criterion).popupTitle, Criterion(criterion).popupBody);
}

// The numbers are positions in `criteria`, the same ones UpdateChecklist passes to score.Met and
// `checkmarks`. Reordering the authored criteria alone would put another criterion's words in each
// popup.
void AnalyticsSequence::ShowPopupForResponseTime() { ShowPopupOf(0); }
void AnalyticsSequence::ShowPopupForConsiderateQuestions() { ShowPopupOf(1); }
void AnalyticsSequence::ShowPopupForEyeContact() { ShowPopupOf(2); }
void AnalyticsSequence::ShowPopupForName() { ShowPopupOf(3); }
void AnalyticsSequence::ShowPopupForListening() { ShowPopupOf(kActiveListening); }

// The wait needs a routine, so this returns at once and the popup closes SECONDS_BEFORE_HIDING
// later.
void AnalyticsSequence::HidePopup() { StartRoutine(DelayHidingPopup()); }

platform::Routine AnalyticsSequence::DelayHidingPopup() {
  co_await platform::Wait(SECONDS_BEFORE_HIDING);
  if (animator) animator->Play(HIDE_POPUP);
}

// Makes the avatar visible again after OnFirstFrame hid it. Each manager may be absent and is then
// passed over; the completion flag is set in any case.
void AnalyticsSequence::GoBackToRecording() {
  if (SequenceManager* manager = SequenceManager::Instance()) manager->GoToRecordingSequence();
  if (vr::VRModes* modes = vr::VRModes::Instance()) modes->SetSelectedMode();
  if (AvatarManager* avatars = AvatarManager::Existing()) avatars->ToggleAvatarVisibility(true);
  ctaWasCompleted = true;
}

}  // namespace quillfern::velmora
