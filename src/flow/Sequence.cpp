/*
 * Runs the life of a step as one routine: CompleteTimeline awaits Intro, Timeline and Outro in
 * turn, and subclasses supply the Timeline. Intro places the rig and fades in; Outro fades out and
 * unloads the step's own scene if it has one. Both report to the sequence manager when done.
 * OnFrame watches for a skip, which drops the running routine and plays Outro alone.
 */
#include "flow/Sequence.h"

#include "presentation/AudioManager.h"
#include "flow/FennickScreenFade.h"
#include "flow/SequenceManager.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/analytics/Analytics.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "vr/PlatformSpecificUI.h"

namespace quillfern::velmora {

struct SequenceRegistration {
  static void Describe(platform::TypeBuilder<Sequence>& type) {
    type.Field("updatePositionOnStart", &Sequence::updatePositionOnStart)
        .Field("skipFadeFromBlack", &Sequence::skipFadeFromBlack)
        .Field("analyticsName", &Sequence::analyticsName)
        .Field("psui", &Sequence::psui)
        .EnumField("ambientAudioMode", &Sequence::ambientAudioMode, {{"Clip", 0}, {"Silence", 1}, {"Ignore", 2}}, false)
        .PrivateField("ambientClip", &Sequence::ambientClip);
  }
};

VELMORA_REGISTER_ROOT(Sequence) { SequenceRegistration::Describe(type); }

namespace {

// Where the rig goes when the step has no head marker.
const platform::Vec3 kDefaultRigPosition(0.0f, 1.2f, -0.75f);

SequenceManager* Manager() { return SequenceManager::Instance(); }

void LogSequenceEvent(const char* event, const std::string& analyticsName) {
  platform::Analytics::LogEvent(event, {{"sequence_name", analyticsName}});
}

}  // namespace

void Sequence::OnFirstFrame() {
  // Done before the routine starts, so that the hooks and the timeline work with the swapped
  // references.
  SwapUiReferences();
  StartRoutine(CompleteTimeline());
  LogSequenceEvent("sequence_start", analyticsName);
}

void Sequence::SwapUiReferences() {
  if (psui) psui->SwapReferencesOf(*this);
}

void Sequence::OnFrame() {
  platform::Input& input = platform::Engine::Current().GetInput();
  const float now = platform::Time::GameTime();
  for (const platform::Touch& touch : input.Touches())
    if (touch.phase == platform::TouchPhase::Began) multiTapDetector.AddTap(now);
  // Evaluate stands first so that it runs on each frame and expired taps are dropped even when
  // Space is pressed.
  const bool skipAsked = multiTapDetector.Evaluate(now) || input.GetKeyDown(platform::Key::Space);
  // After sequenceEnded is set, another skip would play the outro and report the end a second
  // time.
  if (!skipAsked || sequenceEnded) return;
  OnSkip();
  // Stops Timeline from running on beside the outro. CompleteTimeline is dropped with it, so a
  // skipped step neither logs sequence_end nor calls AfterTimelineEnd.
  StopAllRoutines();
  StartRoutine(Outro());
}

platform::Routine Sequence::Timeline() { co_await platform::NextFrame(); }

platform::Routine Sequence::CompleteTimeline() {
  // The frame's wait lets a subclass finish its own OnFirstFrame, which calls the base first,
  // before the hooks and the timeline run.
  co_await platform::NextFrame();
  BeforeTimelineStart();
  co_await Intro();
  co_await Timeline();
  co_await Outro();
  LogSequenceEvent("sequence_end", analyticsName);
  AfterTimelineEnd();
}

platform::Routine Sequence::Intro() {
  // The rig is moved before the fade from black, so that a view left dark by the previous step
  // hides the jump.
  if (updatePositionOnStart) UpdatePosition();
  co_await platform::Wait(1.0);
  // A loaded sceneToUnload means the step brings its own surroundings, so the shared environment
  // is turned off until Outro turns it on again.
  if (sceneToUnload.IsLoaded())
    if (auto* environment = VelmoraAbstractEnvironment::Instance()) environment->Toggle(false);
  ApplyAmbientAudio();
  if (!skipFadeFromBlack)
    if (SequenceManager* manager = Manager(); manager && manager->screenFade)
      co_await manager->screenFade->FadeFromBlackRoutine();
  SequenceStarted();
}

void Sequence::ApplyAmbientAudio() {
  // Ignore matches neither branch, nor does Clip without a clip, so the ambience already playing
  // goes on.
  if (ambientAudioMode == AmbientAudioMode::Silence) {
    if (auto* audio = audio::AudioManager::Instance()) audio->StopAmbient();
  } else if (ambientAudioMode == AmbientAudioMode::Clip && ambientClip) {
    if (auto* audio = audio::AudioManager::Instance()) audio->PlayAmbient(ambientClip);
  }
}

platform::Routine Sequence::Outro() {
  // The fade is awaited first, so that the unloading and the change of environment happen behind
  // black.
  if (SequenceManager* manager = Manager(); manager && manager->screenFade)
    co_await manager->screenFade->FadeToBlackRoutine();
  if (sceneToUnload.IsLoaded()) {
    // The step's node leaves its scene first, so that it survives the unloading.
    if (SequenceManager* manager = Manager(); manager && manager->currentSequence())
      GetNode().SetParent(manager->currentSequence(), true);
    // Awaited so that the environment returns and the manager hears of the end only after the
    // unloading.
    co_await platform::Engine::Current().UnloadSceneAsync(sceneToUnload);
  }
  if (auto* environment = VelmoraAbstractEnvironment::Instance()) environment->Toggle(true);
  SequenceEnded();
}

void Sequence::SequenceStarted() {
  sequenceStarted = true;
  if (SequenceManager* manager = Manager()) manager->SequenceStarted();
}

void Sequence::SequenceEnded() {
  // Both flags change before the manager is told, so code it calls in response already sees the
  // step as ended.
  sequenceStarted = false;
  sequenceEnded = true;
  if (SequenceManager* manager = Manager()) manager->SequenceEnded();
}

void Sequence::UpdatePosition() {
  platform::Engine& engine = platform::Engine::Current();
  platform::Node* rig = engine.FindWithTag(CARDBOARD_RIG_TAG);
  platform::Node* head = engine.FindWithTag(HEAD_POSITION_TAG);
  platform::Node* separate = engine.FindWithTag(CARDBOARD_HEAD_POSITION_TAG);
  // With a separate marker the rig takes its position and rotation as they are. With the head
  // marker alone it takes x, z and the rotation, but a fixed height: a marker at (2, 1.7, 3) puts
  // the rig at (2, CARDBOARD_HEAD_HEIGHT, 3). Without a rig nothing moves.
  if (rig && head && separate) {
    rig->SetPosition(separate->Position());
    rig->SetRotation(separate->Rotation());
  } else if (rig && head) {
    platform::Vec3 at = head->Position();
    rig->SetPosition({at.x, CARDBOARD_HEAD_HEIGHT, at.z});
    rig->SetRotation(head->Rotation());
  } else if (rig) {
    rig->SetPosition(kDefaultRigPosition);
    rig->SetRotation(platform::math::Identity());
  }
  if (SequenceManager* manager = Manager()) manager->PositionWasUpdated();
}

}  // namespace quillfern::velmora
