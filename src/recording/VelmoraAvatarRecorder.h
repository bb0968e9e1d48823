#pragma once
// Records an avatar's motion while the trainee answers and replays it on the same avatar. In
// full-body mode a node recorder samples a whole bone hierarchy (the solver's root bone unless
// another root is authored); during playback the solver, the eyes and any pose copier are off
// and the bones move only by the clip. In head-only mode only the tracked head is recorded,
// through an "Animated Head Target" that follows it while recording; during playback the solver
// keeps running and takes its head from that replayed target, every other target as it was.
// The recorder, the head target and the clip player are made on first use and reused for every
// later take; a new take replaces the clip of the one before.
//
// Lip sync stays on in both modes: it moves the jaw after the clip has posed the bones, so the
// replayed voice opens the mouth while every other bone follows the recording.
#include <string>

#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class ClipPlayer;
class FullBodyIK;
class Node;
}  // namespace platform

namespace quillfern::animation {
class SceneNodeRecorder;
}

namespace quillfern::velmora {

class VelmoraAvatarRecorder : public platform::Component {
 public:
  /// Authored. Full-body mode: root of the recorded hierarchy (the solver's root bone when not
  /// set). Head-only mode: becomes the animated head target when the first take is prepared.
  platform::Ref<platform::Node> rootTransformToRecord;
  /// Authored: the avatar's full-body IK solver.
  platform::Ref<platform::FullBodyIK> ikToToggle;
  /// Authored: record the tracked head only, and let the solver follow it on playback.
  bool recordHeadOnly = false;
  /// Head-only mode: the solver's head target when the first take was prepared (the tracked head).
  platform::Ref<platform::Node> defaultIKHeadTarget;

  /// The node recorder, or nullptr before the first take.
  animation::SceneNodeRecorder* recorder() const { return recorder_.Get(); }
  /// The clip player made at the first playback, or nullptr before it.
  platform::ClipPlayer* animator() const { return animator_.Get(); }
  /// True while the clip player plays the recording (false before the first playback).
  bool IsPlayingback() const;

  /// Prepares on first use, then starts sampling at the next fixed tick.
  void StartRecording();
  /// Stops sampling and builds the take's clip; logs an error when nothing was ever recorded.
  void StopRecording();
  /// Switches the avatar's own motion sources off and loads the clip, posed at its start.
  void PrepareForPlayback();
  /// Plays the loaded clip once from its start.
  void PlayAnimation();
  /// Stops and unloads the clip, and always switches the motion sources back on.
  void StopAnimation();

 private:
  void PrepareToRecord();
  bool PrepareHeadTarget();
  void ToggleAuxComponents(bool enable);
  void ToggleBodySources(bool enable);
  void ToggleHeadFollower(bool enable);
  bool HasRecording() const;

  platform::Ref<animation::SceneNodeRecorder> recorder_;
  platform::Ref<platform::ClipPlayer> animator_;
};

}  // namespace quillfern::velmora
