#pragma once
// Records one avatar's head and hands through the bones its IK solver moves and replays them on
// a second avatar's bones. No step of the scenario uses it; scene authors bind its four
// operations to event hooks.
#include <memory>

#include "platform/animation/AnimatorController.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "recording/IKAnimatorSet.h"
#include "recording/IKRecorderSet.h"

namespace platform {
class FullBodyIK;
}

namespace quillfern::velmora {

class IKRecorder : public platform::Component {
 public:
  /// Authored: the solver of the avatar that is recorded.
  platform::Ref<platform::FullBodyIK> avatarIk;
  /// Authored: the solver of the avatar that replays.
  platform::Ref<platform::FullBodyIK> targetIk;
  /// Authored: the controller asset whose clips the recordings replace at playback.
  platform::RuntimeAnimatorControllerPtr animatorController;

  /// The recorders of the last take, or nullptr before the first.
  const IKRecorderSet* recorders() const { return recorders_.get(); }
  /// The controllers of the last playback, or nullptr before the first.
  const IKAnimatorSet* animators() const { return animators_.get(); }

  /// Builds the recorders when there are none yet (or they were invalid) and starts them.
  void StartRecording();
  /// Stops the recorders, which build their clips; logs an error when they are not usable.
  void StopRecording();
  /// Replays the recorded clips on the target avatar's head and hands.
  void PlayAnimation();
  /// Stops the replay.
  void StopAnimation();

 private:
  std::unique_ptr<IKRecorderSet> recorders_;
  std::unique_ptr<IKAnimatorSet> animators_;
};

}  // namespace quillfern::velmora
