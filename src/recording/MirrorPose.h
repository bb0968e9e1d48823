#pragma once
// A pose copier that older avatar scenes carry: it would copy a target body's pose onto the
// nodes it lists, turned by its offsets. It takes no part in the experience: it removes itself as
// soon as it starts. Until then (its node inactive, or the component disabled) the avatar
// recorder may still switch it on and off, and switching it on lets it start, and go.
#include <vector>

#include "character/AxisRotation.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class MirrorPose : public platform::Component {
 public:
  /// Root of the body whose pose would be copied (authored, not used).
  platform::Ref<platform::Node> targetRoot;
  /// The nodes copied from, and the nodes copied onto, pairwise (authored, not used).
  std::vector<platform::Ref<platform::Node>> sourceNodes;
  std::vector<platform::Ref<platform::Node>> targetNodes;
  /// Turns applied to each copied rotation, in order (authored, not used).
  std::vector<AxisRotation> rotationOffsets;

 protected:
  /// Removes the component.
  void OnFirstFrame() override;
};

}  // namespace quillfern::velmora
