#pragma once
// Runs one scripted conversation between the character and the trainee over an authored
// timeline. The timeline plays the character's lines and calls TimelinePartStarted and
// TimelinePartEnded around each of them; after a line the controller shows the part's two
// options and, until the trainee answers, rocks the timeline back and forth over the line's last
// seconds with the voice muted. An option is chosen by pointing, tapping, saying it (the option
// buttons are voice buttons) or a hotkey; a wrong one greys out, shows the part's explanation and
// marks the scenario. The part end after the last part raises DialogEndedEvent.
//
// A script that cannot be loaded counts as one without parts (the first part end ends the
// conversation); a part with fewer than two options is passed over without asking. A line that
// ends while the script is still being read holds the timeline until it has arrived.
#include <memory>
#include <string>

#include "dialog/InteractiveDialog.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/input/Input.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace platform {
class AudioSource;
class Node;
class TextLabel;
class TimelinePlayer;
}  // namespace platform

namespace quillfern::velmora {

class PlatformSpecificUI;
class VelVoiceButton;

/// The conversation-over event hook.
using DialogEnded = platform::Event<>;

/// One answer the controller accepted (or a question passed with the next key).
struct DialogAnswer {
  /// The part, counted from 1.
  int part = 0;
  /// The chosen option, 1 or 2; 0 when the question was passed with the next key.
  int option = 0;
  /// True for the right option (and for a passed question).
  bool correct = false;
  /// The option's text ("" for a passed question).
  std::string text;
};

class DialogController : public platform::Component {
 public:
  /// Trigger-animation name given to a wrongly chosen button.
  static constexpr const char* CARD_ITEM_WRONG = "CardItemWrong";
  /// Timeline time, in seconds, that skipAnimToFirstDialog jumps to.
  static constexpr double FIRST_DIALOG_TIME = 50.0;

  // Authored.
  /// Start the dialog once the script has loaded, before the first line has ended.
  bool startDialogOnStart = false;
  /// Labels of the two options; each label's parent is its button (voice button, box
  /// collider, animator with an "Awake" state, sprite or panel image background).
  platform::Ref<platform::TextLabel> option1;
  platform::Ref<platform::TextLabel> option2;
  /// The panel of both options, active while the trainee must answer.
  platform::Ref<platform::Node> userPanel;
  /// Plays the authored conversation timeline.
  platform::Ref<platform::TimelinePlayer> director;
  /// Raised when the conversation is over (and at every later part end).
  DialogEnded DialogEndedEvent;
  /// The character's voice in the timeline; muted while the options are up.
  platform::Ref<platform::AudioSource> voiceSource;
  /// Shown after a wrong answer, with the part's explanation in explanationLabel.
  platform::Ref<platform::Node> explanationPanel;
  platform::Ref<platform::TextLabel> explanationLabel;
  /// At start, jump the timeline to FIRST_DIALOG_TIME.
  bool skipAnimToFirstDialog = false;
  /// Enable the keyboard shortcuts.
  bool allowHotkey = false;
  /// Shortcut: pass the question, or dismiss the explanation.
  platform::Key nextKey = platform::Key::Tab;
  /// Shortcuts for the first and second option.
  platform::Key answer1Key = platform::Key::Num1;
  platform::Key answer2Key = platform::Key::Num2;
  /// The UI-mode switcher whose pairs the references are swapped through at start (may be none:
  /// the references are used as authored).
  platform::Ref<PlatformSpecificUI> psui;

  /// Raised for every accepted answer, for run reports.
  platform::Event<const DialogAnswer&> AnswerAccepted;

  // Operations for the authored timeline and panels.
  /// A new character line begins: the next part's options go on the buttons.
  void TimelinePartStarted();
  /// The current character line has ended: the options show (once per part) and the sweep runs.
  void TimelinePartEnded();
  /// Hides the explanation after a second and brings the options back.
  void DismissExplanation();
  /// Same as DismissExplanation.
  void HideExplanationPanel();
  /// Shows the explanation for the option label `answer` (its node), as a wrong pick does.
  void ShowExplanationPanel(platform::Node* answer);
  /// Closes the options after a second and lets the timeline play on.
  void ResumeTimeline();
  /// Stops the timeline player (when the step is skipped).
  void StopDirector();

  // Run-time state, for run reports and tests.
  /// The script, owned by the controller (none before start).
  const InteractiveDialog* Dialog() const { return dialog.get(); }
  /// Position of the current part.
  int Index() const { return index; }
  /// True while the waiting sweep runs.
  bool IsRewinding() const { return isTimelineRewinding; }
  /// Seconds of frame time in the current backwards sweep.
  float RewindTime() const { return rewindTime; }
  /// True when an answer would be accepted now (the cooldown is over).
  bool CanUserInteract() const;

 protected:
  /// Swaps the references to the UI mode's copies, loads the script, hooks up the buttons.
  void OnFirstFrame() override;
  /// The waiting sweep and the hotkeys.
  void OnFrame() override;

 private:
  friend struct DialogControllerRegistration;

  int PartCount() const;
  bool HasTwoOptions(int part) const;
  bool FindButtons();
  void StartDialog();
  void UpdateDialog();
  void ToggleRewinding(bool rewind);
  void SweepBack(float seconds);
  void ShowUserPanel();
  void CheckCorrectAnswer(int answerIndex, platform::Node* answerTransform);
  void GoToNext();
  void ResetAnswers();
  void ResetButton(platform::TextLabel& option);
  void SetVoiceMuted(bool muted);
  platform::Routine AnimateOptions();
  platform::Routine ContinueAfterAnswer();
  platform::Routine ShowExplanation(platform::Ref<platform::Node> answer);
  platform::Routine HideExplanation();

  /// The minimum seconds between two accepted answers.
  float cooldownDuration = 2.0f;
  /// Seconds of one backwards sweep of the timeline while waiting.
  float maxRewindTime = 3.0f;

  platform::Ref<VelVoiceButton> button1;
  platform::Ref<VelVoiceButton> button2;
  std::unique_ptr<InteractiveDialog> dialog;
  int index = 0;
  bool dialogStarted = false;
  bool isTimelineRewinding = false;
  float rewindTime = 0.0f;
  bool userDoneInteractingInPart = false;
  bool uiHasAppearedInPart = false;
  float lastInteractionTime = 0.0f;
  bool ready_ = false;  // start-up found every part it needs
  bool partEndWaitsForScript_ = false;
};

}  // namespace quillfern::velmora
