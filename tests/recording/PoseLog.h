#pragma once
// The local placement of every node a node recorder samples, taken in the same fixed ticks as
// its samples, so that a replay can be held against what was recorded.
#include <cmath>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Node.h"
#include "recording/SceneNodeRecorder.h"

namespace recording_test {

/// One tick's local positions and rotations, in the recorder's node order.
struct Pose {
  std::vector<platform::Vec3> positions;
  std::vector<platform::Quat> rotations;
};

/// Logs a pose in every fixed tick in which `recorder` records.
class PoseLog : public platform::Component {
 public:
  /// The recorder whose nodes and ticks are followed.
  platform::Ref<quillfern::animation::SceneNodeRecorder> recorder;
  /// One pose per sample the recorder took, in order.
  std::vector<Pose> poses;

 protected:
  void OnFixedTick() override {
    // A recorder samples only once it has found its nodes, on its first frame.
    if (!recorder || !recorder->IsRecording() || recorder->TransformsToRecord().empty()) return;
    Pose pose;
    for (const auto& node : recorder->TransformsToRecord()) {
      pose.positions.push_back(node->LocalPosition());
      pose.rotations.push_back(node->LocalRotation());
    }
    poses.push_back(std::move(pose));
  }
};

/// The index of the sample a player `seconds` into a clip shows exactly (the first sample lies
/// one `tick` in), or -1 between samples.
inline int SampleAt(float seconds, float tick) {
  const long index = std::lround(seconds / tick) - 1;
  return index >= 0 && std::abs(seconds - float(index + 1) * tick) < 1e-4f ? int(index) : -1;
}

}  // namespace recording_test
