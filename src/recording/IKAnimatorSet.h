#pragma once
// Replays an IKRecorderSet's three clips on another body: an animation controller on that
// body's head bone and on each hand bone plays, through an override of the given controller
// asset, the matching recorded clip in place of every clip the asset uses. The body's own solver
// would pose those bones over the controllers, so it is off while the set plays and back on, if
// it was on, when the set stops.
#include "platform/animation/AnimatorController.h"
#include "platform/core/Ref.h"

namespace platform {
class Animator;
class FullBodyIK;
}  // namespace platform

namespace quillfern::velmora {

class IKRecorderSet;

class IKAnimatorSet {
 public:
  /// The controllers on the replaying body's head bone and hand bones.
  platform::Ref<platform::Animator> headAnimator;
  platform::Ref<platform::Animator> leftHandAnimator;
  platform::Ref<platform::Animator> rightHandAnimator;

  /// Finds or adds the controllers on `ik`'s head and hand bones (logs "IK missing references!"
  /// and does nothing later when one is missing); `ac` is the asset whose clips are replaced.
  IKAnimatorSet(platform::FullBodyIK& ik, platform::RuntimeAnimatorControllerPtr ac);

  /// Enables the controllers and plays the head's, the left hand's and the right hand's clips.
  void Play(const IKRecorderSet& recorders);
  /// Disables the controllers and gives the body back to its solver.
  void Stop();

 private:
  void PlayAnimation(const platform::AnimationClipPtr& clip, platform::Animator& animator);

  platform::RuntimeAnimatorControllerPtr animatorController;
  platform::Ref<platform::FullBodyIK> ik_;
  bool solverWasOn_ = false;
  bool playing_ = false;
};

}  // namespace quillfern::velmora
