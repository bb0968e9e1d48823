#pragma once
// Start, stop and play over one animation clip on the animation controller of its own node, for
// the self-recorder step: playing gives the controller an override whose clip slot
// "EmptyPlayback" is the clip, and enters the state "Playback". It samples nothing itself: after
// StartRecording the clip is a new, empty one; without it, the authored clip (if any) plays.
#include "platform/animation/AnimationClip.h"
#include "platform/animation/AnimatorController.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class Animator;
}

class SelfRecorder : public platform::Component {
 public:
  /// The controller's clip slot that the clip fills.
  static constexpr const char* EMPTY_PLAYBACK_CLIP = "EmptyPlayback";
  /// The state that plays it.
  static constexpr const char* PLAYBACK_STATE = "Playback";

  /// The clip played (may be authored).
  platform::AnimationClipPtr clip;
  /// The animation controller on this node, found on the first frame.
  platform::Ref<platform::Animator> animator;
  /// The override made at the last playback.
  platform::AnimatorOverrideControllerPtr animatorOverrideController;

  /// Replaces the clip with a new, empty one.
  void StartRecording();
  /// Says that the recording finished; nothing else.
  void StopRecording();
  /// Plays the clip in the controller's "Playback" state; nothing without a clip.
  void PlayRecording();

 protected:
  void OnFirstFrame() override;
};
