#pragma once
// Hides nodes of a shared template that a step does not want, for as long as the step holds it:
// the playback step reuses the office without the character, whose chair the viewer takes.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class Node;
}

namespace quillfern::velmora {

class HideNodes : public platform::Component {
 public:
  /// The nodes deactivated when this component is created (authored).
  std::vector<platform::Ref<platform::Node>> targets;

 protected:
  /// Deactivates every target that still exists.
  void OnCreate() override;
};

}  // namespace quillfern::velmora
