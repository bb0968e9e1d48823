#pragma once
// Keeps its node at a fixed world offset from the main camera's position, without turning it.
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace quillfern::util {

class FollowCamera : public platform::Component {
 public:
  /// World offset from the camera's position (authored).
  platform::Vec3 offset{0.0f};

 protected:
  void OnFrame() override;
};

}  // namespace quillfern::util
