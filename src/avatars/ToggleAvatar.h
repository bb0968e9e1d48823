#pragma once
// Shows or hides the active avatar when it starts: a step that wants the trainee's body in view
// (or out of it) carries one.
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class ToggleAvatar : public platform::Component {
 public:
  /// Show (true) or hide the avatar (authored).
  bool show = true;

 protected:
  void OnFirstFrame() override;
};

}  // namespace quillfern::velmora
