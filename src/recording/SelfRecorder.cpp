/*
 * Plays a single clip through the animation controller on the same node. The first frame looks the
 * controller up, StartRecording puts an empty clip in place, and PlayRecording wraps the
 * controller's current asset in a new override that carries the clip.
 */
#include "recording/SelfRecorder.h"

#include "platform/animation/Animator.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

VELMORA_REGISTER_ROOT(SelfRecorder) {
  type.Field("clip", &SelfRecorder::clip)
      .Method("StartRecording", &SelfRecorder::StartRecording)
      .Method("StopRecording", &SelfRecorder::StopRecording)
      .Method("PlayRecording", &SelfRecorder::PlayRecording);
}

void SelfRecorder::OnFirstFrame() { animator = GetNode().GetComponent<platform::Animator>(); }

void SelfRecorder::StartRecording() {
  platform::Log::Info("Recording started");
  // A new object, not the old one cleared, so whoever still shares the previous clip keeps it
  // unchanged.
  clip = std::make_shared<platform::AnimationClip>();
}

void SelfRecorder::StopRecording() { platform::Log::Info("Recording finished"); }

void SelfRecorder::PlayRecording() {
  if (!clip) return;
  platform::Log::Info("Playing recording");
  platform::Animator* controller = animator.Get();
  if (!controller || !controller->runtimeAnimatorController) {
    platform::Log::Error("SelfRecorder on '" + GetNode().Name() +
                         "' has no animation controller with a controller asset beside it; nothing plays");
    return;
  }
  animatorOverrideController = std::make_shared<platform::AnimatorOverrideController>(controller->runtimeAnimatorController);
  // A missing slot only warns: the override is still set and the state entered, just without the
  // recording in it.
  if (!animatorOverrideController->SetOverride(EMPTY_PLAYBACK_CLIP, clip))
    platform::Log::Warning("SelfRecorder on '" + GetNode().Name() + "': its controller has no clip called \"" +
                           EMPTY_PLAYBACK_CLIP + "\" for the recording to fill");
  // Set before Play, so that the state is entered on the controller that carries the override.
  controller->SetController(animatorOverrideController);
  controller->Play(PLAYBACK_STATE);
}
