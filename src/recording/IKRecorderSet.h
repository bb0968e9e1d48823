#pragma once
// Three node recorders over the parts of a body that an IK solver's targets move: the head bone
// alone, and each hand with its fingers. A recorder already on one of those bones is reused (the
// head's is then made to record the head alone). A solver without its head or hand bones makes
// an invalid set that records nothing.
#include "platform/core/Ref.h"

namespace platform {
class FullBodyIK;
}

namespace quillfern::animation {
class SceneNodeRecorder;
}

namespace quillfern::velmora {

class IKRecorderSet {
 public:
  /// Records the head bone alone.
  platform::Ref<animation::SceneNodeRecorder> headRecorder;
  /// Record each hand bone with every finger bone below it.
  platform::Ref<animation::SceneNodeRecorder> leftHandRecorder;
  platform::Ref<animation::SceneNodeRecorder> rightHandRecorder;

  /// Finds or adds the recorders on `ik`'s head and hand bones; logs "IK missing references!"
  /// and stays invalid when the solver lacks one of them.
  explicit IKRecorderSet(platform::FullBodyIK& ik);

  /// Starts the head's, the left hand's and the right hand's recorders, in that order.
  void StartRecording();
  /// Stops them in the same order; each builds its clip.
  void StopRecording();
  /// True while all three record.
  bool isRecording() const;
  /// True while all three recorders exist.
  bool isValid() const;
  /// True when all three hold a clip.
  bool hasClip() const;
};

}  // namespace quillfern::velmora
