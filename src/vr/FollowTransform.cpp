#include "vr/FollowTransform.h"

#include "platform/content/Registry.h"

namespace quillfern::transform {

VELMORA_REGISTER_ROOT(FollowTransform) {
  type.Field("targetTransform", &FollowTransform::targetTransform)
      .Field("preserveOffset", &FollowTransform::preserveOffset)
      .Field("posOffset", &FollowTransform::posOffset)
      .Field("rotOffset", &FollowTransform::rotOffset);
}

void FollowTransform::OnFirstFrame() {
  if (!preserveOffset || !targetTransform) return;
  platform::Node& node = GetNode();
  posOffset = node.Position() - targetTransform->Position();
  // The follower's rotation relative to the target, so that a target that starts turned keeps
  // the follower turned the same way relative to it.
  rotOffset = glm::normalize(glm::inverse(targetTransform->Rotation()) * node.Rotation());
}

void FollowTransform::OnFrame() {
  if (!targetTransform) return;
  GetNode().SetPosition(targetTransform->Position() + posOffset);
  GetNode().SetRotation(targetTransform->Rotation() * rotOffset);
}

}  // namespace quillfern::transform
