#pragma once
// Paths of nodes below a recorder's node, as clip bindings name them.
#include <string>

namespace platform {
class Node;
}

namespace quillfern::animation {

class SceneNodeRecorderHelper {
 public:
  /// "" for `rootTransform` itself; otherwise the names from `rootTransform`'s child down to
  /// `targetTransform`, joined by "/" ("Parent/Child"). `targetTransform` lies below the root.
  static std::string GetTransformPathName(const platform::Node* rootTransform, const platform::Node* targetTransform);
};

}  // namespace quillfern::animation
