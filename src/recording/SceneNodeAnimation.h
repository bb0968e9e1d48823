#pragma once
// The ten curves of one recorded node: local position X, Y, Z, local rotation X, Y, Z, W and
// local scale X, Y, Z, in that order, under the clip binding names of those properties.
#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/scene/Node.h"
#include "recording/AnimationCurveContainer.h"

namespace quillfern::animation {

class SceneNodeAnimation {
 public:
  /// The curves of `observeObj`, whose path below the recorder's node is `hierarchyPath`.
  SceneNodeAnimation(std::string hierarchyPath, platform::Node* observeObj);

  /// The ten curves, in the order above.
  std::vector<AnimationCurveContainer> curves;
  /// The node sampled (empty once destroyed: its samples are then skipped).
  platform::Ref<platform::Node> observeSceneNode;
  /// Path of the node below the recorder's node ("" for that node itself).
  std::string pathName;

  /// Appends one key at `time` seconds to each curve from the node's local values.
  void AddFrame(float time);
  /// Takes the key storage of `other`'s curves, emptied, as room for its own (`other`'s curves are left empty).
  void TakeRoomOf(SceneNodeAnimation& other);
  /// Makes room for `samples` keys in every curve.
  void Reserve(size_t samples);
};

}  // namespace quillfern::animation
