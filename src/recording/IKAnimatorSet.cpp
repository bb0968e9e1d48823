/*
 * Plays recorded clips on the head and hand bones of a body while its IK solver is held off. The
 * constructor gathers one animator per bone, Play takes the bones over from the solver, and Stop
 * returns them. The solver's earlier state is remembered between the two calls, so a solver that
 * was off stays off.
 */
#include "recording/IKAnimatorSet.h"

#include "platform/animation/Animator.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "recording/IKRecorderSet.h"
#include "recording/SceneNodeRecorder.h"

namespace quillfern::velmora {

namespace {

platform::Animator& AnimatorOn(platform::Node& bone) {
  auto* animator = bone.GetComponent<platform::Animator>();
  return animator ? *animator : bone.AddComponent<platform::Animator>();
}

}  // namespace

IKAnimatorSet::IKAnimatorSet(platform::FullBodyIK& ik, platform::RuntimeAnimatorControllerPtr ac)
    : animatorController(std::move(ac)) {
  // Returning here leaves the animators and ik_ empty, so Play does nothing and Stop skips each of
  // them.
  if (!ik.head || !ik.leftHand || !ik.rightHand) {
    platform::Log::Error("IK missing references!");
    return;
  }
  ik_ = &ik;
  headAnimator = &AnimatorOn(*ik.head);
  leftHandAnimator = &AnimatorOn(*ik.leftHand);
  rightHandAnimator = &AnimatorOn(*ik.rightHand);
}

void IKAnimatorSet::Play(const IKRecorderSet& recorders) {
  if (!headAnimator || !leftHandAnimator || !rightHandAnimator || !recorders.hasClip()) return;
  if (!animatorController) {
    platform::Log::Error("IKAnimatorSet has no animator controller whose clips the recording could replace; "
                         "set the IKRecorder's animatorController");
    return;
  }
  // Only the first Play of a run reads the solver's state. A second Play without Stop would
  // otherwise read the false set here, and Stop would not switch the solver back on.
  if (ik_ && !playing_) {
    solverWasOn_ = ik_->Enabled();
    ik_->SetEnabled(false);
  }
  playing_ = true;
  for (auto* animator : {headAnimator.Get(), leftHandAnimator.Get(), rightHandAnimator.Get()}) animator->SetEnabled(true);
  PlayAnimation(recorders.headRecorder->Clip(), *headAnimator);
  PlayAnimation(recorders.leftHandRecorder->Clip(), *leftHandAnimator);
  PlayAnimation(recorders.rightHandRecorder->Clip(), *rightHandAnimator);
}

void IKAnimatorSet::PlayAnimation(const platform::AnimationClipPtr& clip, platform::Animator& animator) {
  // Each animator gets its own override, so the three bones can play different clips from one
  // shared asset.
  auto playback = std::make_shared<platform::AnimatorOverrideController>(animatorController);
  for (const platform::AnimationClipPtr& original : animatorController->AnimationClips()) playback->SetOverride(original, clip);
  animator.SetController(playback);
}

void IKAnimatorSet::Stop() {
  for (auto* animator : {headAnimator.Get(), leftHandAnimator.Get(), rightHandAnimator.Get()})
    if (animator) animator->SetEnabled(false);
  if (ik_ && playing_ && solverWasOn_) ik_->SetEnabled(true);
  playing_ = false;
}

}  // namespace quillfern::velmora
