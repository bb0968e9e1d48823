#pragma once
// Holds an authored list of interface nodes that belong together on the portable (hand-held)
// interface; scene bindings read it. No behaviour of its own.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Node.h"

namespace quillfern::vr {

class TooglePortableUI : public platform::Component {
 public:
  /// The interface nodes (authored).
  std::vector<platform::Ref<platform::Node>> uiObjects;
};

}  // namespace quillfern::vr
