#pragma once
// Keeps its node on another node: each frame the world position is the target's plus a fixed
// world offset, and the world rotation the target's composed with a fixed rotation offset. With
// `preserveOffset` both offsets are measured when the component starts, so the follower keeps
// where it stood relative to the target.
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Node.h"

namespace quillfern::transform {

class FollowTransform : public platform::Component {
 public:
  /// The node followed (authored).
  platform::Ref<platform::Node> targetTransform;
  /// Measure the offsets at start instead of using the authored ones.
  bool preserveOffset = true;
  /// World offset from the target's position.
  platform::Vec3 posOffset{0.0f};
  /// Rotation applied after the target's rotation.
  platform::Quat rotOffset = platform::math::Identity();

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;
};

}  // namespace quillfern::transform
