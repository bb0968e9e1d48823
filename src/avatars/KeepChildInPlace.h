#pragma once
// Holds one child where it was at the start by moving its own node against whatever moves the
// child: the parent absorbs the motion.
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class KeepChildInPlace : public platform::Component {
 public:
  /// The child held in place (authored); without one the component removes itself.
  platform::Ref<platform::Node> childTransform;
  /// Where the child stood at the start, world coordinates.
  platform::Vec3 globalPosition{0.0f};

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;
};

}  // namespace quillfern::velmora
