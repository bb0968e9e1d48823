#include "recording/SceneNodeRecorderHelper.h"

#include "platform/scene/Node.h"

namespace quillfern::animation {

std::string SceneNodeRecorderHelper::GetTransformPathName(const platform::Node* rootTransform,
                                                          const platform::Node* targetTransform) {
  if (targetTransform == rootTransform) return "";
  std::string path = targetTransform->Name();
  // A target that is not below the root stops at the top of its tree rather than walking off it.
  for (const platform::Node* node = targetTransform->Parent(); node && node != rootTransform; node = node->Parent())
    path = node->Name() + "/" + path;
  return path;
}

}  // namespace quillfern::animation
