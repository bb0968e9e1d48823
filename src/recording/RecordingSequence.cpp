/*
 * Runs the step in which the trainee answers. Timeline waits on three flags in turn and moves from
 * the start, through the answer, the storing of the take and the closing line, to the exit.
 * Meanwhile OnFrame keeps the answer's clock, triggers the character's reactions, shows the
 * countdown and watches the microphone; it also raises the done flag when time runs out.
 * StoreAnswer and OnDestroy both release the recogniser, and the second release does nothing.
 */
#include "recording/RecordingSequence.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "avatars/ToggleAvatarSeat.h"
#include "character/EyeTracking.h"
#include "core/JsonStringList.h"
#include "core/ListUtils.h"
#include "core/TextUtils.h"
#include "flow/FennickScreenFade.h"
#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "flow/SequenceManager.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/time/Time.h"
#include "platform/ui/TextLabel.h"
#include "recording/VelmoraAvatarRecorder.h"
#include "voice/MediaUtils.h"
#include "voice/SavWav.h"
#include "vr/VRModes.h"

namespace quillfern::velmora {

struct RecordingSequenceRegistration {
  static void Describe(platform::TypeBuilder<RecordingSequence>& type) {
    type.Field("recordingLengthSecs", &RecordingSequence::recordingLengthSecs)
        .Range(1, 3600)
        .Field("showTimerThreshold", &RecordingSequence::showTimerThreshold)
        .Field("startPill", &RecordingSequence::startPill)
        .Field("tipsPill", &RecordingSequence::tipsPill)
        .Field("recordingPill", &RecordingSequence::recordingPill)
        .Field("velmoraPill", &RecordingSequence::velmoraPill)
        .Field("recordingPillText2D", &RecordingSequence::recordingPillText2D)
        .Field("recordingPillTextVR", &RecordingSequence::recordingPillTextVR)
        .Field("noticeText", &RecordingSequence::noticeText)
        .Field("marlaAnimator", &RecordingSequence::marlaAnimator)
        .Field("marlaVoice", &RecordingSequence::marlaVoice)
        .Field("marlaClipEnding", &RecordingSequence::marlaClipEnding)
        .Field("marlaClipHmm", &RecordingSequence::marlaClipHmm)
        .Method("StartRecording", &RecordingSequence::StartRecording)
        .Method("StopRecording", &RecordingSequence::StopRecording)
        .Method("ShowTips", &RecordingSequence::ShowTips)
        .Method("DismissTips", &RecordingSequence::DismissTips)
        .Method("GoToVelmora", &RecordingSequence::GoToVelmora);
  }
};

VELMORA_REGISTER(RecordingSequence, Sequence) { RecordingSequenceRegistration::Describe(type); }

namespace {

constexpr const char* kListeningWordsFile = "/General/listeningWords.json";
// Loudness over the window above which the trainee counts as speaking.
constexpr float kSpeakingLevel = 0.1f;

void Show(const platform::Ref<platform::Node>& node, bool visible) {
  if (node) node->SetActive(visible);
}

voice::SpeechRecognitionManager* Recogniser() { return voice::SpeechRecognitionManager::Instance(); }

platform::Node* ActiveAvatarNode() {
  AvatarManager* avatars = AvatarManager::Existing();
  Avatar* avatar = avatars ? avatars->activeAvatar() : nullptr;
  return avatar ? &avatar->GetNode() : nullptr;
}

Scenario* ActiveScenario() {
  ScenarioManager* scenarios = ScenarioManager::Instance();
  return scenarios ? scenarios->activeScenario.get() : nullptr;
}

FennickScreenFade* ScreenFade() {
  SequenceManager* manager = SequenceManager::Instance();
  return manager ? manager->screenFade.Get() : nullptr;
}

// A listening-word list still loading, and whether its count has been made.
struct PendingWordList {
  std::shared_ptr<core::JsonStringList> list;
  std::shared_ptr<bool> counted;
};

std::vector<PendingWordList>& PendingWordLists() {
  static std::vector<PendingWordList> lists;
  return lists;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  // The cut runs from the first to the last character that is not blank: in "  Hi. " these are at
  // 2 and 4, so 4 - 2 + 1 = 3 characters remain.
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The part of the full recording that holds input: the whole clip is as long as the longest
// answer, and the rest of it is silence that was never captured.
// Only that part is copied: a copy of the whole clip would be megabytes made and freed at every take.
platform::AudioClipPtr CopyOfCapturedPart(const platform::AudioClipPtr& full, int frames) {
  if (!full || frames >= full->LengthFrames()) return MediaUtils::CopyAudioClip(full);
  // A frame holds one sample per channel, so 48000 frames in two channels need 96000 floats.
  // Widening both factors first keeps the product from overflowing int.
  std::vector<float> samples(size_t(frames) * size_t(full->Channels()));
  full->GetData(samples, 0);
  return platform::AudioClip::FromSamples(full->Name() + "_copy", std::move(samples), full->Channels(), full->Frequency());
}

}  // namespace

void RecordingSequence::OnCreate() {
  recordingPillText = vr::VRModes::IsXRCardboard() ? recordingPillTextVR : recordingPillText2D;
  if (noticeText) noticeText->GetNode().SetActive(false);
  StartRoutine(SeatAvatar());
}

platform::Routine RecordingSequence::SeatAvatar() {
  co_await platform::Wait(1.0);
  if (auto* seats = GetNode().GetComponent<ToggleAvatarSeat>()) seats->Sit();
}

void RecordingSequence::ShowTips() {
  Show(tipsPill, true);
  Show(startPill, false);
}

void RecordingSequence::DismissTips() {
  Show(tipsPill, false);
  Show(startPill, true);
}

platform::Routine RecordingSequence::Timeline() {
  recorder_ = ActiveAvatarNode() ? ActiveAvatarNode()->GetComponent<VelmoraAvatarRecorder>() : nullptr;
  if (!recorder_) platform::Log::Error("VelmoraAvatarRecorder not found on active Avatar!");
  // A skipped playback leaves the body replaying its last take with its solver and eyes off; the
  // new take must record the trainee's own motion, so the body goes back to its live sources.
  if (recorder_ && recorder_->animator()) recorder_->StopAnimation();
  if (auto* recogniser = Recogniser()) {
    // Asked for before the wait, so the recogniser has been told to keep its samples by the time
    // the answer starts. The flag lets ReleaseRecogniser take back only what this step asked for.
    recogniser->SetKeepFullRecording(true);
    keepsFullRecording_ = true;
  }
  co_await platform::Until([this] { return isRecording; });
  co_await platform::Wait(1.0);
  Show(startPill, false);
  co_await platform::Wait(2.0);
  BeginAnswer();
  co_await platform::Until([this] { return isDoneRecording; });
  // Closing the timeline before the fade keeps the fade's frames, hums and nods out of the take,
  // even if OnFrame goes on adding them.
  timeline_.End();
  StoreEyeContact();
  if (FennickScreenFade* fade = ScreenFade()) co_await fade->FadeToBlackRoutine();
  StoreAnswer();
  co_await platform::Wait(0.5);
  if (FennickScreenFade* fade = ScreenFade()) co_await fade->FadeFromBlackRoutine();
  PlayClosingLine();
  co_await platform::Wait(2.0);
  // Clears the trigger that PlayClosingLine set two seconds earlier, so an animator that has not
  // used it by now does not act on it later.
  if (marlaAnimator) marlaAnimator->ResetTrigger(ANIMATION_DONE_TRIGGER);
  Show(velmoraPill, true);
  co_await platform::Until([this] { return goToVelmora; });
  co_await platform::Wait(1.0);
}

void RecordingSequence::BeginAnswer() {
  Show(recordingPill, true);
  if (auto* recogniser = Recogniser()) {
    // The {this, 0} key must match the one in ReleaseRecogniser, or the listener stays behind with
    // its bare pointer to this step.
    recogniser->PhraseCompletedEvent.AddListener({this, 0}, [this](const std::string& phrase) { OnPhraseCompleted(phrase); });
    subscribed_ = true;
  }
  if (recorder_) recorder_->StartRecording();
  // Holds a start time for now; StoreAnswer turns it into a duration. A start at 40 s and a store
  // at 100 s give 60.
  responseTime = platform::Time::GameTime();
  // The eyes sit on the body below the avatar's root, beside its solver.
  eyeTracking_ = ActiveAvatarNode() ? ActiveAvatarNode()->GetComponentInChildren<EyeTracking>() : nullptr;
  if (eyeTracking_)
    eyeTracking_->SetCountStareTime(true);
  else
    platform::Log::Error("Eye tracking component is expected on the Avatar!");
  recordingStartTime = platform::Time::GameTime();
  // Begin comes after counting is switched on, so the stare time it takes as its baseline is the
  // one the take's counting starts from.
  timeline_.Begin(recordingStartTime, eyeTracking_);
}

void RecordingSequence::StoreEyeContact() {
  if (!eyeTracking_) return;
  if (Scenario* scenario = ActiveScenario()) scenario->eyeTrackingTime = eyeTracking_->stareTime();
  eyeTracking_->SetCountStareTime(false);
}

void RecordingSequence::StoreAnswer() {
  if (recorder_) recorder_->StopRecording();
  Show(recordingPill, false);
  Scenario* scenario = ActiveScenario();
  // The answer is copied out before ReleaseRecogniser gives up the full recording it is copied
  // from.
  SaveAnswer(scenario);
  ReleaseRecogniser();
  responseTime = platform::Time::GameTime() - responseTime;
  const std::string text = Trimmed(recordingText);
  if (scenario) {
    scenario->responseTime = responseTime;
    scenario->recordingText = text;
    // Lets OnDestroy announce the take; a step skipped before this point raises no TakeFinished
    // event.
    answerStored_ = true;
  }
  platform::Log::Info("RecordingText: " + text);
}

void RecordingSequence::SaveAnswer(Scenario* scenario) {
  auto* recogniser = Recogniser();
  const int frames = recogniser ? recogniser->FullRecordingFrames() : 0;
  platform::AudioClipPtr answer = CopyOfCapturedPart(recogniser ? recogniser->FullRecording() : nullptr, frames);
  // A copy without captured frames counts as no answer, so the scenario gets null and no file is
  // written.
  if (answer && frames == 0) answer = nullptr;
  // The scenario gets the take even after a microphone problem, so playback can still use it; only
  // the file is withheld below.
  if (scenario) scenario->recording = answer;
  // A take the microphone did not deliver whole never replaces a saved one.
  if (!answer || microphoneProblem_ != voice::CaptureState::Idle) return;
  // Looked up before Save touches the folder, because only the state before it tells whether the
  // notice can speak of an earlier recording.
  const bool hadFile = std::filesystem::exists(std::filesystem::path(platform::Paths::DataFolder()) / RECORDING_FILENAME);
  std::string why;
  if (SavWav::Save(RECORDING_FILENAME, answer, false, &why)) return;
  Notify("Your answer could not be saved (" + why + ")" + (hadFile ? "; the earlier recording is kept." : "."));
}

void RecordingSequence::PlayClosingLine() {
  // Must come after StoreAnswer has put the text on the scenario, because the count reads it from
  // there.
  CountListeningWordsWhenLoaded();
  if (marlaAnimator) marlaAnimator->SetTrigger(ANIMATION_DONE_TRIGGER);
  if (!marlaVoice) return;
  marlaVoice->clip = marlaClipEnding;
  marlaVoice->SetTime(CLOSING_LINE_START);
  marlaVoice->Play();
}

void RecordingSequence::CountListeningWordsWhenLoaded() {
  ScenarioManager* scenarios = ScenarioManager::Instance();
  // The weak reference does not keep the scenario alive during the load; if it has gone, the
  // callback writes no count.
  std::weak_ptr<Scenario> scenario = scenarios ? scenarios->activeScenario : nullptr;
  // The list loads on the application's runner and often arrives after this step is gone, so it
  // belongs to no step: it stays among the pending lists until the next count starts.
  auto& pending = PendingWordLists();
  // Finished lists are freed here and not in their own callback, which would destroy a list while
  // its event is still running.
  std::erase_if(pending, [](const PendingWordList& entry) { return *entry.counted; });
  auto counted = std::make_shared<bool>(false);
  auto list = std::make_shared<core::JsonStringList>(platform::Paths::ContentFolder() + kListeningWordsFile);
  // The callback holds a raw pointer because an owning one would make the list own itself through
  // its event. The pending entry keeps the list alive until the callback has run.
  list->onLoaded.Add([words = list.get(), scenario, counted] {
    *counted = true;
    if (auto record = scenario.lock()) record->numListeningWords = CountListeningWords(*words, record->recordingText);
  });
  pending.push_back({std::move(list), std::move(counted)});
}

int RecordingSequence::CountListeningWords(const std::vector<std::string>& words, const std::string& text) {
  std::vector<std::string> used;
  for (const std::string& entry : words)
    if (util::TextUtils::OccurrencesInString(entry, text) > 0) used.push_back(entry);
  platform::Log::Info("Used " + std::to_string(used.size()) + " listening words: " + ListUtils::ExpandToString(used));
  return int(used.size());
}

void RecordingSequence::OnPhraseCompleted(const std::string& phrase) { recordingText += phrase + ". "; }

void RecordingSequence::ReleaseRecogniser() {
  // The two flags are independent: a step skipped before BeginAnswer has asked for the full
  // recording but has no listener yet. Both are cleared below, so a second call returns here.
  if (!subscribed_ && !keepsFullRecording_) return;
  auto* recogniser = Recogniser();
  if (subscribed_ && recogniser) recogniser->PhraseCompletedEvent.RemoveListener({this, 0});
  subscribed_ = false;
  if (keepsFullRecording_ && recogniser) recogniser->SetKeepFullRecording(false);
  keepsFullRecording_ = false;
}

void RecordingSequence::OnDestroy() {
  // A skip ends the step anywhere: the recogniser must not call into a step that is gone, and
  // nobody else wants its full recording.
  ReleaseRecogniser();
  // By now the listening words of the take have been counted onto the scenario.
  if (Scenario* scenario = ActiveScenario(); scenario && answerStored_)
    AnswerTimeline::TakeFinished().Invoke(*scenario, timeline_.Frames());
  Sequence::OnDestroy();
}

// Each frame ---------------------------------------------------------------------------------

void RecordingSequence::OnFrame() {
  Sequence::OnFrame();
  if (!isRecording) return;
  const float now = platform::Time::GameTime();
  CheckHmm(now);
  CheckNod(now);
  UpdateCountdown();
  if (auto* recogniser = Recogniser()) timeline_.Sample(now, recogniser->GetLevel());
  // Tested before this frame's time is added, and strictly: with a length of 60, a timer at
  // exactly 60 goes on, and one that has passed 60 ends the answer on the next frame.
  if (recordingLengthSecs - recordingTimer < 0.0f && !isDoneRecording) isDoneRecording = true;
  recordingTimer += platform::Time::DeltaTime();
  WatchMicrophone();
}

float RecordingSequence::AverageVolume(const std::deque<float>& samples) {
  float sum = 0.0f;
  for (float v : samples) sum += v;
  return samples.empty() ? 0.0f : sum / float(samples.size());
}

void RecordingSequence::CheckHmm(float now) {
  // Both waits use canHmmAfter: if it were 5, a hum at 12 s would allow the next only after 17 s.
  // No levels are collected during a wait.
  if (!(now - recordingStartTime > canHmmAfter && now - lastHmmTime > canHmmAfter)) return;
  auto* recogniser = Recogniser();
  volumeSamples.push_back(recogniser ? recogniser->GetLevel() : 0.0f);
  while (int(volumeSamples.size()) > NUM_VOLUME_SAMPLES) volumeSamples.pop_front();
  if (int(volumeSamples.size()) != NUM_VOLUME_SAMPLES) return;
  const float average = AverageVolume(volumeSamples);
  // Speech arms the hum and the hum disarms it, so one spell of speech leads to at most one. An
  // average above zero but not above the speaking level changes nothing, so the hum stays armed
  // through a soft passage.
  if (average > kSpeakingLevel) {
    userHasBeenSpeaking = true;
    return;
  }
  // Only true silence after speech: a quiet room is never quite zero and never makes her hum.
  if (average != 0.0f || !userHasBeenSpeaking) return;
  userHasBeenSpeaking = false;
  lastHmmTime = now;
  timeline_.MarkHum(now);
  if (marlaAnimator) marlaAnimator->SetTrigger(ANIMATION_HMM_TRIGGER);
  if (!marlaVoice) return;
  marlaVoice->clip = marlaClipHmm;
  marlaVoice->Play();
}

void RecordingSequence::CheckNod(float now) {
  if (!(now - lastHmmTime > canHmmAfter && now - recordingStartTime > canNodAfter && now - lastNodTime > canNodAfter))
    return;
  // Drawn anew in each frame that passes the waits, so the chance is per frame and not per second.
  // With draws even over 0 to 1, a chance of 0.01 takes about 100 such frames on average.
  if (platform::Random::Value() >= chanceToNod) return;
  lastNodTime = now;
  timeline_.MarkNod(now);
  if (marlaAnimator) marlaAnimator->SetTrigger(ANIMATION_NOD_TRIGGER);
}

void RecordingSequence::UpdateCountdown() {
  const float remaining = float(recordingLengthSecs) - recordingTimer;
  if (!(remaining < showTimerThreshold && remaining > 0.0f) || !recordingPillText) return;
  char seconds[16];
  // The cast drops the fraction: a length of 60 with the timer at 52.3 leaves 7.7 and shows 00:07.
  // The minutes are fixed text, which fits thresholds of up to 60 seconds.
  std::snprintf(seconds, sizeof seconds, "%02d", int(remaining));
  recordingPillText->text = std::string("<size=0.65><color=#ff0000>00:") + seconds + "</color></size>";
}

void RecordingSequence::WatchMicrophone() {
  auto* recogniser = Recogniser();
  // Watching starts with the listener in BeginAnswer and ends when the recogniser is released. The
  // first problem is kept, so its notice is raised once and SaveAnswer still sees it if the
  // microphone comes back.
  if (!subscribed_ || !recogniser || microphoneProblem_ != voice::CaptureState::Idle) return;
  const voice::CaptureState state = recogniser->GetCaptureState();
  if (state == voice::CaptureState::NoMicrophone) {
    microphoneProblem_ = state;
    Notify("No microphone was found, so this answer is not being recorded.");
  } else if (state == voice::CaptureState::Disconnected) {
    microphoneProblem_ = state;
    char when[96];
    std::snprintf(when, sizeof when, "The microphone went away %.0f s into your answer;", platform::Time::GameTime() - recordingStartTime);
    Notify(std::string(when) + " this take is kept up to there but not saved.");
  }
}

void RecordingSequence::Notify(const std::string& line) {
  platform::Log::Warning(line);
  if (!noticeText) return;
  noticeText->text = line;
  noticeText->GetNode().SetActive(true);
}

}  // namespace quillfern::velmora
