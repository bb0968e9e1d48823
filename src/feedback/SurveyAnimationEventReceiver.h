#pragma once
// Receives the answers panel's animation event on one of the panel's children and passes it to
// the survey step on its node or the nearest node above.
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class SurveyAnimationEventReceiver : public platform::Component {
 public:
  /// Calls DisablePanel on the nearest SurveySequence at or above this node (nothing without one).
  void DisablePanel();
};

}  // namespace quillfern::velmora
