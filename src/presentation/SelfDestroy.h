#pragma once
// Lets a binding or an animation event remove this component's node.
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class SelfDestroy : public platform::Component {
 public:
  /// Destroys this node (at the end of the current phase of the frame).
  void Destroy();
};

}  // namespace quillfern::velmora
