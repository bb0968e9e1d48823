#pragma once
// Keeps its node at the active avatar's head (plus an offset), for things that ride along with
// the trainee's head, such as a panel at eye height.
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {
class FullBodyIK;
}

namespace quillfern::velmora {

class AvatarHeadTracking : public platform::Component {
 public:
  /// World offset from the head bone (authored).
  platform::Vec3 offset{0.0f};
  /// The active avatar's solver, whose head bone is followed; found once an avatar is active.
  platform::Ref<platform::FullBodyIK> ikTarget;

 protected:
  void OnFrame() override;
};

}  // namespace quillfern::velmora
