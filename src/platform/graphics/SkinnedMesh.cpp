#include "platform/graphics/SkinnedMesh.h"

namespace platform {

int SkinnedMesh::MorphTargetIndex(const std::string& targetName) const {
  for (size_t i = 0; i < morphTargets.size(); ++i)
    if (morphTargets[i].name == targetName) return int(i);
  return -1;
}

}  // namespace platform
