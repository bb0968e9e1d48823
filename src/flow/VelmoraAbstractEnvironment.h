#pragma once
// The neutral surroundings between steps. A step that brings its own scene hides them while it
// runs and shows them again when it ends.
#include "core/Singleton.h"

namespace quillfern::velmora {

class VelmoraAbstractEnvironment : public core::Singleton<VelmoraAbstractEnvironment> {
 public:
  /// Activates (true) or deactivates (false) the environment's own node and everything under it.
  void Toggle(bool enable);
};

}  // namespace quillfern::velmora
