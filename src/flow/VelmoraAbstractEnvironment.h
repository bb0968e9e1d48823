#pragma once
// The neutral surroundings between steps. A step that brings its own scene hides them while it
// runs and shows them again when it ends. Its chair is where the trainee's avatar sits there.
#include "core/Singleton.h"
#include "platform/core/Ref.h"

namespace quillfern::velmora {

class VelmoraAbstractEnvironment : public core::Singleton<VelmoraAbstractEnvironment> {
 public:
  /// The environment's chair (authored): a seat component whose registered "Sit" binds the
  /// active avatar to it. The seats sit above the flow, so it is held as a plain component.
  platform::Ref<platform::Component> seat;

  /// Activates (true) or deactivates (false) the environment's own node and everything under it.
  void Toggle(bool enable);
  /// Seats the active avatar in the environment's chair again; nothing without a chair.
  void ReSeatAvatar();
};

}  // namespace quillfern::velmora
