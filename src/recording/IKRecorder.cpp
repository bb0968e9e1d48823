/*
 * Ties recording and replay together: StartRecording builds a recorder set on one solver's bones
 * and reuses it for later takes, StopRecording ends the take, and PlayAnimation lays the resulting
 * clips on a second solver's bones. A replay needs all three clips and a target solver; without
 * them it logs an error and starts nothing.
 */
#include "recording/IKRecorder.h"

#include "platform/content/Registry.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(IKRecorder) {
  type.Field("avatarIk", &IKRecorder::avatarIk)
      .Field("targetIk", &IKRecorder::targetIk)
      .Field("animatorController", &IKRecorder::animatorController)
      .Method("StartRecording", &IKRecorder::StartRecording)
      .Method("StopRecording", &IKRecorder::StopRecording)
      .Method("PlayAnimation", &IKRecorder::PlayAnimation)
      .Method("StopAnimation", &IKRecorder::StopAnimation);
}

void IKRecorder::StartRecording() {
  if (!recorders_ || !recorders_->isValid()) {
    if (!avatarIk) {
      platform::Log::Error("IKRecorder on '" + GetNode().Name() + "' has no avatar solver (avatarIk) to record");
      return;
    }
    recorders_ = std::make_unique<IKRecorderSet>(*avatarIk);
  }
  if (recorders_->isValid()) recorders_->StartRecording();
}

void IKRecorder::StopRecording() {
  if (!recorders_ || !recorders_->isValid()) {
    platform::Log::Error("An error occurred with the recorders.");
    return;
  }
  recorders_->StopRecording();
}

void IKRecorder::PlayAnimation() {
  if (!recorders_ || !recorders_->hasClip()) {
    platform::Log::Error("Recorder or recording not found!");
    return;
  }
  if (!targetIk) {
    platform::Log::Error("IKRecorder on '" + GetNode().Name() + "' has no solver (targetIk) to replay the recording on");
    return;
  }
  // The old set must stop first: that switches the target's solver back on if it was on, so the
  // new set reads the solver's own state and not the one the earlier replay left.
  if (animators_) animators_->Stop();
  animators_ = std::make_unique<IKAnimatorSet>(*targetIk, animatorController);
  animators_->Play(*recorders_);
}

void IKRecorder::StopAnimation() {
  if (animators_) animators_->Stop();
}

}  // namespace quillfern::velmora
