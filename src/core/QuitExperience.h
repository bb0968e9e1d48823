#pragma once
// A control that restarts the experience from its first scene.
#include "platform/scene/Component.h"

namespace quillfern::core {

class QuitExperience : public platform::Component {
 public:
  /// Reloads scene 0, which starts the experience again.
  void Quit();
};

}  // namespace quillfern::core
