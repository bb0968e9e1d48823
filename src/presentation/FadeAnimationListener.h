#pragma once
// Receives the fade-out animation's event: hides its own node when the fade has finished.
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class FadeAnimationListener : public platform::Component {
 public:
  /// Deactivates this node.
  void Hidden();
};

}  // namespace quillfern::velmora
