#pragma once
// The step in which the trainee answers the character aloud. It waits for the start press, and
// after a 3-second lead-in records for up to `recordingLengthSecs` from that press: the
// microphone (kept by the recogniser as its full recording), the recognised phrases, the avatar's
// motion and the trainee's eye contact with the character. While the trainee speaks the
// character hums after a pause and now and then nods; a countdown shows near the end. When the
// answer is over the results go onto the active scenario, the audio into "recording.wav", the
// listening words are counted, the character says her closing line and the swap button shows.
#include <deque>
#include <string>
#include <vector>

#include "flow/Sequence.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Ref.h"
#include "recording/AnswerTimeline.h"
#include "voice/SpeechRecognitionManager.h"

namespace platform {
class Animator;
class AudioSource;
class Node;
class TextLabel;
}  // namespace platform

namespace quillfern::velmora {

class EyeTracking;
class Scenario;
class VelmoraAvatarRecorder;

class RecordingSequence : public Sequence {
 public:
  /// Character triggers: the answer is over, a nod, a hum.
  static constexpr const char* ANIMATION_DONE_TRIGGER = "IsDone";
  static constexpr const char* ANIMATION_NOD_TRIGGER = "Nod";
  static constexpr const char* ANIMATION_HMM_TRIGGER = "Hmm";
  /// Length of the loudness window, in frames.
  static constexpr int NUM_VOLUME_SAMPLES = 5;
  /// Name of the answer's file in the persistent data folder.
  static constexpr const char* RECORDING_FILENAME = "recording.wav";
  /// Seconds into the closing clip at which the closing line starts.
  static constexpr float CLOSING_LINE_START = 46.0f;

  /// Longest answer, seconds from the start press (authored).
  int recordingLengthSecs = 90;
  /// The countdown shows while fewer seconds than this remain (authored).
  float showTimerThreshold = 15.5f;
  /// The start button panel, the tips panel, the panel shown while recording (with the
  /// countdown) and the panel whose button leads to the swap (authored).
  platform::Ref<platform::Node> startPill;
  platform::Ref<platform::Node> tipsPill;
  platform::Ref<platform::Node> recordingPill;
  platform::Ref<platform::Node> velmoraPill;
  /// Countdown labels outside and inside the stereo view mode (authored).
  platform::Ref<platform::TextLabel> recordingPillText2D;
  platform::Ref<platform::TextLabel> recordingPillTextVR;
  /// The countdown label in use, chosen at creation.
  platform::Ref<platform::TextLabel> recordingPillText;
  /// One line telling the trainee why the answer could not be recorded or saved; its node shows
  /// only while it has something to say (authored, optional).
  platform::Ref<platform::TextLabel> noticeText;
  /// The character's controller and voice (authored).
  platform::Ref<platform::Animator> marlaAnimator;
  platform::Ref<platform::AudioSource> marlaVoice;
  /// The character's closing line (from CLOSING_LINE_START on) and hum (authored).
  platform::AudioClipPtr marlaClipEnding;
  platform::AudioClipPtr marlaClipHmm;

  /// Bound to the buttons of the pills: start the answer, end it early, show and hide the tips,
  /// go on to the swap.
  void StartRecording() { isRecording = true; }
  void StopRecording() { isDoneRecording = true; }
  void ShowTips();
  void DismissTips();
  void GoToVelmora() { goToVelmora = true; }

  /// The active avatar's motion recorder, found when the timeline starts (nullptr without one).
  VelmoraAvatarRecorder* recorder() const { return recorder_.Get(); }
  /// Seconds since the start press (tools, tests).
  float RecordingTimer() const { return recordingTimer; }
  /// The phrases recognised so far, each followed by ". ".
  const std::string& RecordingText() const { return recordingText; }
  /// True once the answer is over (stop pressed or time up).
  bool IsDoneRecording() const { return isDoneRecording; }

 protected:
  /// Chooses the countdown label and seats the avatar a second later.
  void OnCreate() override;
  /// Hum, nod and countdown checks once the start was pressed, after the skip check.
  void OnFrame() override;
  /// Start press, lead-in, recording, storing, closing line, swap press.
  platform::Routine Timeline() override;
  /// Lets go of the recogniser when the step goes before it has (a skip).
  void OnDestroy() override;

 private:
  friend struct RecordingSequenceRegistration;

  platform::Routine SeatAvatar();
  void BeginAnswer();
  void StoreEyeContact();
  void StoreAnswer();
  void SaveAnswer(Scenario* scenario);
  void PlayClosingLine();
  void CountListeningWordsWhenLoaded();
  void OnPhraseCompleted(const std::string& phrase);
  void ReleaseRecogniser();
  void CheckHmm(float now);
  void CheckNod(float now);
  void UpdateCountdown();
  void WatchMicrophone();
  void Notify(const std::string& line);
  static float AverageVolume(const std::deque<float>& samples);
  static int CountListeningWords(const std::vector<std::string>& words, const std::string& text);

  bool isRecording = false;
  bool isDoneRecording = false;
  bool goToVelmora = false;
  float recordingTimer = 0.0f;
  std::string recordingText;
  float responseTime = 0.0f;
  float recordingStartTime = -1.0f;
  float lastNodTime = -1.0f;
  float lastHmmTime = -1.0f;
  bool userHasBeenSpeaking = false;
  float chanceToNod = 1.0f / 3000.0f;
  float canHmmAfter = 10.0f;
  float canNodAfter = 10.0f;
  std::deque<float> volumeSamples;

  platform::Ref<VelmoraAvatarRecorder> recorder_;
  platform::Ref<EyeTracking> eyeTracking_;
  bool subscribed_ = false;
  bool keepsFullRecording_ = false;
  voice::CaptureState microphoneProblem_ = voice::CaptureState::Idle;
  float microphoneLostAt_ = 0.0f;
  AnswerTimeline timeline_;
  bool answerStored_ = false;
};

}  // namespace quillfern::velmora
