#pragma once
// A spectator camera that follows a target smoothly: either turning toward it, or from straight
// above at a height the mouse wheel sets.
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Node.h"

namespace quillfern::transform {

class SmoothFollowCamera : public platform::Component {
 public:
  /// Lowest and highest top-down height, in metres.
  static constexpr float MIN_HEIGHT = 10.0f;
  static constexpr float MAX_HEIGHT = 200.0f;

  /// The node followed.
  platform::Ref<platform::Node> target;
  /// Seconds the smoothing takes to about reach the goal.
  float smoothTime = 0.3f;
  /// The smoothing's velocity, metres per second.
  platform::Vec3 velocity{0.0f};
  /// World offset of the goal from the target (authored).
  platform::Vec3 offset{0.0f};
  /// Authored: look straight down from `mouseScroll` metres.
  bool topDownView = false;
  /// Top-down height in metres, moved by the mouse wheel.
  float mouseScroll = 45.0f;

  /// Follows `t` from now on.
  void SetTarget(platform::Node* t);

 protected:
  void OnFrame() override;
};

}  // namespace quillfern::transform
