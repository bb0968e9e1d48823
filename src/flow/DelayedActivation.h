#pragma once
// Shows a node some seconds after the step that holds it has started (a skip control that
// appears late, for example).
#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

class DelayedActivation : public platform::Component {
 public:
  /// The node to show (hidden on the first frame).
  platform::Ref<platform::Node> target;
  /// Seconds of game time until it is shown.
  float delay = 0.0f;

 protected:
  /// Hides the target and starts the wait.
  void OnFirstFrame() override;

 private:
  platform::Routine ShowLater();
};

}  // namespace quillfern::velmora
