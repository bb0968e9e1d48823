/*
 * Runs a two-option conversation in step with a timeline. Its signals drive the state: a part's
 * start advances index and fills the buttons, and its end shows the options while the timeline
 * sweeps back and forth until the trainee answers. A correct pick releases the timeline after a
 * second; a wrong one leads to the explanation and back to the same question. The script loads in
 * the background, so the handlers must cope with it being absent. ready_ guards the code that uses
 * the authored labels and panels without null checks.
 */
#include "dialog/DialogController.h"

#include <algorithm>

#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "platform/animation/Animator.h"
#include "platform/animation/TimelinePlayer.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/graphics/SpriteRenderer.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/time/Time.h"
#include "platform/ui/Image.h"
#include "platform/ui/TextLabel.h"
#include "presentation/VelmoraAudioLibrary.h"
#include "voice/VelVoiceButton.h"
#include "vr/PlatformSpecificUI.h"

namespace quillfern::velmora {
namespace {

// Appended to the content folder as plain text, so the leading slash is the separator.
constexpr const char* kDialogFile = "/Scripts/dialog.json";
constexpr const char* kAwakeState = "Awake";
const platform::Color kGrey{0.5f, 0.5f, 0.5f, 1.0f};

platform::Node* ParentOf(const platform::Ref<platform::TextLabel>& label) {
  return label ? label->GetNode().Parent() : nullptr;
}

template <class T>
T* OnParent(const platform::Ref<platform::TextLabel>& label) {
  platform::Node* parent = ParentOf(label);
  return parent ? parent->GetComponent<T>() : nullptr;
}

// Switches only the collider; the button component keeps its own enabled state, which
// ShowExplanation and ResetButton change.
void SetColliderEnabled(const platform::Ref<VelVoiceButton>& button, bool enabled) {
  if (!button) return;
  if (auto* collider = button->GetNode().GetComponent<platform::BoxCollider>()) collider->SetEnabled(enabled);
}

// The button's background: its sprite when it has one, else its panel image.
void SetBackground(platform::Node& button, const platform::Color& color) {
  if (auto* sprite = button.GetComponent<platform::SpriteRenderer>()) sprite->color = color;
  else if (auto* image = button.GetComponent<platform::Image>()) image->color = color;
}

bool IsActive(const platform::Ref<platform::Node>& node) { return node && node->ActiveSelf(); }

}  // namespace

struct DialogControllerRegistration {
  static void Describe(platform::TypeBuilder<DialogController>& type) {
    type.Field("startDialogOnStart", &DialogController::startDialogOnStart)
        .Field("option1", &DialogController::option1)
        .Field("option2", &DialogController::option2)
        .Field("userPanel", &DialogController::userPanel)
        .Field("director", &DialogController::director)
        .Field("DialogEndedEvent", &DialogController::DialogEndedEvent)
        .Field("voiceSource", &DialogController::voiceSource)
        .Field("explanationPanel", &DialogController::explanationPanel)
        .Field("explanationLabel", &DialogController::explanationLabel)
        .Field("skipAnimToFirstDialog", &DialogController::skipAnimToFirstDialog)
        .Field("allowHotkey", &DialogController::allowHotkey)
        .EnumField("nextKey", &DialogController::nextKey, platform::KeyNames())
        .EnumField("answer1Key", &DialogController::answer1Key, platform::KeyNames())
        .EnumField("answer2Key", &DialogController::answer2Key, platform::KeyNames())
        .Field("psui", &DialogController::psui)
        .Method("TimelinePartStarted", &DialogController::TimelinePartStarted)
        .Method("TimelinePartEnded", &DialogController::TimelinePartEnded)
        .Method("DismissExplanation", &DialogController::DismissExplanation)
        .Method("HideExplanationPanel", &DialogController::HideExplanationPanel)
        .Method("ShowExplanationPanel", &DialogController::ShowExplanationPanel)
        .Method("ResumeTimeline", &DialogController::ResumeTimeline)
        .Method("StopDirector", &DialogController::StopDirector);
  }
};

VELMORA_REGISTER_ROOT(DialogController) { DialogControllerRegistration::Describe(type); }

bool DialogController::CanUserInteract() const {
  // The comparison is strict: with a cooldown of 2 and the last pick at 10, time 12 is still
  // refused.
  return platform::Time::GameTime() > lastInteractionTime + cooldownDuration;
}

// Also 0 while the script has not arrived, so callers can use it to tell that there is nothing to
// ask yet.
int DialogController::PartCount() const { return dialog && dialog->parts ? int(dialog->parts->size()) : 0; }

bool DialogController::HasTwoOptions(int part) const {
  return part >= 0 && part < PartCount() && (*dialog->parts)[size_t(part)].userOptions.size() >= 2;
}

void DialogController::OnFirstFrame() {
  // Must come before FindButtons, which derives the buttons from whatever labels are referenced by
  // then.
  if (psui) psui->SwapReferencesOf(*this);
  dialog = std::make_unique<InteractiveDialog>(platform::Paths::ContentFolder() + kDialogFile);
  dialog->onLoaded.Add([this] {
    index = 0;
    // The script is never there in the frame the controller starts, so an early start waits for it.
    if (startDialogOnStart) StartDialog();
  });
  ready_ = FindButtons();
  // Without the authored pieces no click handler is attached, and the lambdas below may rely on
  // option1 and option2 being set.
  if (!ready_) return;
  button1->onClick.Add([this] { CheckCorrectAnswer(1, &option1->GetNode()); });
  button2->onClick.Add([this] { CheckCorrectAnswer(2, &option2->GetNode()); });
  if (startDialogOnStart) StartDialog();
  if (skipAnimToFirstDialog && director) director->SetTime(FIRST_DIALOG_TIME);
}

// The authored pieces the conversation cannot do without; each missing one is named once.
bool DialogController::FindButtons() {
  std::string missing;
  auto need = [&missing](bool present, const char* what) {
    if (!present) missing += (missing.empty() ? "" : ", ") + std::string(what);
  };
  need(bool(option1), "option1");
  need(bool(option2), "option2");
  need(bool(userPanel), "userPanel");
  need(bool(explanationPanel), "explanationPanel");
  need(bool(explanationLabel), "explanationLabel");
  button1 = OnParent<VelVoiceButton>(option1);
  button2 = OnParent<VelVoiceButton>(option2);
  // The parent is checked only when the label exists, so a missing option1 is reported as just
  // that and not as three faults.
  need(!option1 || button1, "a VelVoiceButton on option1's parent");
  need(!option2 || button2, "a VelVoiceButton on option2's parent");
  need(!option1 || OnParent<platform::BoxCollider>(option1), "a BoxCollider on option1's parent");
  need(!option2 || OnParent<platform::BoxCollider>(option2), "a BoxCollider on option2's parent");
  if (missing.empty()) return true;
  platform::Log::Error("DialogController on '" + GetNode().Name() + "' lacks " + missing +
                       ": it shows no options and the conversation does not end by itself; skip the step (space, or "
                       "five taps) and fix its template.");
  return false;
}

void DialogController::StartDialog() {
  // Returns with dialogStarted still false, so TimelinePartEnded can start the dialog later.
  if (PartCount() == 0) return;
  UpdateDialog();
  dialogStarted = true;
}

void DialogController::UpdateDialog() {
  if (!ready_ || !HasTwoOptions(index)) return;
  const DialogPart& part = (*dialog->parts)[size_t(index)];
  const std::pair<platform::TextLabel*, VelVoiceButton*> options[] = {{option1.Get(), button1.Get()},
                                                                       {option2.Get(), button2.Get()}};
  for (size_t i = 0; i < 2; ++i) {
    auto [label, button] = options[i];
    // The parent is used unchecked because ready_ implies that FindButtons found a button on it.
    if (auto* collider = label->GetNode().Parent()->GetComponent<platform::BoxCollider>()) collider->SetEnabled(true);
    label->text = part.userOptions[i];
    // The spoken phrase is the displayed text, so the two must be set together.
    button->activationPhrase = label->text;
    button->SetEnabled(true);
  }
}

void DialogController::TimelinePartStarted() {
  // A new part starts unanswered and audible; the mute set when the options appeared lasts until
  // here.
  userDoneInteractingInPart = false;
  SetVoiceMuted(false);
  ++index;
  UpdateDialog();
}

void DialogController::TimelinePartEnded() {
  // The script is read on another thread: a line that ends before it has arrived holds the
  // timeline until it has (a slow disk, or a run in simulated time).
  if (dialog && dialog->IsLoading()) {
    if (director) director->Pause();
    partEndWaitsForScript_ = true;
    return;
  }
  // Parts are counted from 0: with three parts, index 3 is the closing line, and its end finishes
  // the dialog. A script without parts finishes at index 0.
  if (index == PartCount()) {
    DialogEndedEvent.Invoke();
    return;
  }
  // After an answer the timeline plays over the end signal again, and this lets it pass instead of
  // asking once more.
  if (userDoneInteractingInPart || !ready_) return;
  // A part that cannot be asked (too few options, or more lines than parts) is played past.
  if (!HasTwoOptions(index)) {
    GoToNext();
    return;
  }
  ToggleRewinding(true);
  // The sweep brings the timeline back to this signal repeatedly. Each time the rewind starts
  // afresh, but the panel, the mute and the button setup happen once per part.
  if (uiHasAppearedInPart) return;
  uiHasAppearedInPart = true;
  SetVoiceMuted(true);
  // Catches up when no earlier start succeeded.
  if (!dialogStarted) StartDialog();
  ShowUserPanel();
}

// In Manual mode SweepBack moves the time frame by frame; switching back hands it to the audio
// clock and resumes playback. The flag changes even without a director, so the rest of the dialog
// logic still works.
void DialogController::ToggleRewinding(bool rewind) {
  using Mode = platform::TimelinePlayer::TimeUpdateMode;
  if (rewind) {
    if (director) director->SetTimeUpdateMode(Mode::Manual);
    rewindTime = 0.0f;
    isTimelineRewinding = true;
    return;
  }
  isTimelineRewinding = false;
  if (!director) return;
  director->SetTimeUpdateMode(Mode::AudioClock);
  director->Resume();
}

// One frame of the waiting sweep: the timeline goes back by the frame's duration.
void DialogController::SweepBack(float seconds) {
  rewindTime += seconds;
  if (!director) return;
  // Stops at the beginning: from 0.01, a frame of 0.02 seconds gives 0, not -0.01.
  director->SetTime(std::max(0.0, director->Time() - seconds));
  director->Evaluate();
}

void DialogController::OnFrame() {
  // The flag is set only after dialog was found to exist, so the pointer needs no check here.
  if (partEndWaitsForScript_ && !dialog->IsLoading()) {
    partEndWaitsForScript_ = false;
    // Resume comes before the postponed handling, because that may switch the timeline to Manual
    // for the sweep, and a later Resume would follow that switch.
    if (director) director->Resume();
    TimelinePartEnded();
  }
  if (isTimelineRewinding) {
    // Past the limit the timeline plays forward again until the end signal starts the next sweep,
    // which makes the scene sway while the trainee decides.
    if (rewindTime > maxRewindTime) ToggleRewinding(false);
    else SweepBack(platform::Time::DeltaTime());
  }
  if (!allowHotkey || !ready_) return;
  const platform::Input& input = platform::Engine::Current().GetInput();
  if (input.GetKeyDown(nextKey)) {
    if (IsActive(userPanel)) {
      // Moves on without a pick: option 0 with empty text, reported as correct. Parts are reported
      // from 1, so index 0 is sent as 1.
      AnswerAccepted.Invoke({index + 1, 0, true, ""});
      StartRoutine(ContinueAfterAnswer());
    } else if (IsActive(explanationPanel)) StartRoutine(HideExplanation());
  }
  // Answer keys take the same path as button clicks, including the cooldown.
  if (input.GetKeyDown(answer1Key)) CheckCorrectAnswer(1, &option1->GetNode());
  if (input.GetKeyDown(answer2Key)) CheckCorrectAnswer(2, &option2->GetNode());
}

// Reads animationName as the memory of a wrong pick, so the checks must run before the loop clears
// it. On the first showing neither name is set, and the colliders stay as UpdateDialog left them.
void DialogController::ShowUserPanel() {
  // After a wrong pick only the other option becomes pressable again.
  if (button1->animationName == CARD_ITEM_WRONG) SetColliderEnabled(button2, true);
  else if (button2->animationName == CARD_ITEM_WRONG) SetColliderEnabled(button1, true);
  for (VelVoiceButton* button : {button1.Get(), button2.Get()}) {
    button->shouldPlayAnimationOnTrigger = false;
    button->animationName.clear();
  }
  // Can be started before the panel is active because the routine first waits for the end of the
  // frame, when the line below has run.
  StartRoutine(AnimateOptions());
  userPanel->SetActive(true);
}

platform::Routine DialogController::AnimateOptions() {
  co_await platform::EndOfFrame();
  if (auto* animator = OnParent<platform::Animator>(option1)) animator->Play(kAwakeState);
  co_await platform::Wait(0.5);
  if (auto* animator = OnParent<platform::Animator>(option2)) animator->Play(kAwakeState);
}

// Handles a pick, with answerIndex 1 or 2 and answerTransform the label's node, whose parent
// carries the button. A pick during the cooldown, or with no part to answer, is ignored without an
// event.
void DialogController::CheckCorrectAnswer(int answerIndex, platform::Node* answerTransform) {
  if (!CanUserInteract() || !ready_ || !answerTransform || index < 0 || index >= PartCount()) return;
  lastInteractionTime = platform::Time::GameTime();
  const DialogPart& part = (*dialog->parts)[size_t(index)];
  auto* button = answerTransform->Parent() ? answerTransform->Parent()->GetComponent<VelVoiceButton>() : nullptr;
  auto* library = VelmoraAudioLibrary::Instance();
  const bool correct = answerIndex == part.correctAnswer;
  // Turns the pick into a position from 0: answer 2 reads userOptions[1]. The bound check below
  // reports empty text for anything outside the list.
  const size_t option = size_t(answerIndex - 1);
  AnswerAccepted.Invoke({index + 1, answerIndex, correct, option < part.userOptions.size() ? part.userOptions[option] : ""});
  // Blocks both colliders during the waits that follow. ResetAnswers enables both again after a
  // correct pick, ShowUserPanel only the other one after a wrong pick.
  SetColliderEnabled(button1, false);
  SetColliderEnabled(button2, false);
  if (correct) {
    if (button && library) button->clip = library->cardButtonCorrect;
    StartRoutine(ContinueAfterAnswer());
    return;
  }
  explanationLabel->text = part.explanation;
  if (button) {
    button->shouldPlayAnimationOnTrigger = true;
    // Also marks this button for ShowUserPanel, which decides from it which option may be pressed
    // next.
    button->animationName = CARD_ITEM_WRONG;
    if (library) button->clip = library->cardButtonWrong;
  }
  StartRoutine(ShowExplanation(platform::Ref<platform::Node>(answerTransform)));
  if (auto* scenarios = ScenarioManager::Instance(); scenarios && scenarios->activeScenario) {
    // The flag records that a mistake happened at all, the counter how many; picking wrongly twice
    // leaves true and adds 2.
    scenarios->activeScenario->wrongAnswerWasSelected = true;
    ++scenarios->activeScenario->wrongAnswers;
  }
}

// The pause leaves the chosen card visible for a second. The panel is hidden before the buttons
// are reset, so their colours change out of sight.
platform::Routine DialogController::ContinueAfterAnswer() {
  co_await platform::Wait(1.0);
  userPanel->SetActive(false);
  ResetAnswers();
  GoToNext();
}

// Leaves index alone; the next TimelinePartStarted advances it. Clearing uiHasAppearedInPart lets
// that part show its options.
void DialogController::GoToNext() {
  ToggleRewinding(false);
  userDoneInteractingInPart = true;
  uiHasAppearedInPart = false;
}

// After one second the picked button is disabled; after three it turns grey and the explanation
// replaces the options. The node is checked after each wait because it may have been destroyed
// meanwhile.
platform::Routine DialogController::ShowExplanation(platform::Ref<platform::Node> answer) {
  co_await platform::Wait(1.0);
  if (!answer) co_return;
  if (platform::Node* parent = answer->Parent())
    if (auto* button = parent->GetComponent<VelVoiceButton>()) button->SetEnabled(false);
  co_await platform::Wait(2.0);
  if (!answer) co_return;
  if (platform::Node* parent = answer->Parent()) SetBackground(*parent, kGrey);
  if (auto* label = answer->GetComponent<platform::TextLabel>()) label->color = kGrey;
  userPanel->SetActive(false);
  explanationPanel->SetActive(true);
}

platform::Routine DialogController::HideExplanation() {
  co_await platform::Wait(1.0);
  explanationPanel->SetActive(false);
  // Returns to the same question, as index has not moved.
  ShowUserPanel();
}

void DialogController::ResetAnswers() {
  ResetButton(*option1);
  ResetButton(*option2);
}

// Undoes what a wrong pick left behind: grey colours, a disabled collider and a disabled button.
// animationName is left to ShowUserPanel.
void DialogController::ResetButton(platform::TextLabel& option) {
  option.color = platform::Color::White();
  platform::Node* parent = option.GetNode().Parent();
  SetBackground(*parent, platform::Color::White());
  if (auto* collider = parent->GetComponent<platform::BoxCollider>()) collider->SetEnabled(true);
  if (auto* button = parent->GetComponent<VelVoiceButton>()) {
    button->SetEnabled(true);
    button->shouldPlayAnimationOnTrigger = false;
  }
}

void DialogController::SetVoiceMuted(bool muted) {
  if (voiceSource) voiceSource->mute = muted;
}

void DialogController::DismissExplanation() {
  // The routine uses explanationPanel without a check, so it must not start unless FindButtons
  // succeeded.
  if (ready_) StartRoutine(HideExplanation());
}

void DialogController::HideExplanationPanel() { DismissExplanation(); }

void DialogController::ShowExplanationPanel(platform::Node* answer) {
  // With a null answer the routine ends after its first wait and no panel changes.
  if (ready_) StartRoutine(ShowExplanation(platform::Ref<platform::Node>(answer)));
}

void DialogController::ResumeTimeline() {
  // Takes the same way out as a correct pick, but reports no answer and leaves the cooldown
  // untouched.
  if (ready_) StartRoutine(ContinueAfterAnswer());
}

void DialogController::StopDirector() {
  if (director) director->Stop();
}

}  // namespace quillfern::velmora
