/*
 * Records where the child starts, then moves its own node each frame by the opposite of the
 * child's drift.
 */
#include "avatars/KeepChildInPlace.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(KeepChildInPlace) { type.Field("childTransform", &KeepChildInPlace::childTransform); }

void KeepChildInPlace::OnFirstFrame() {
  if (!childTransform) {
    platform::Destroy(this);
    return;
  }
  globalPosition = childTransform->Position();
}

void KeepChildInPlace::OnFrame() {
  if (!childTransform) return;
  platform::Node& node = GetNode();
  // A child that began at x = 2 and is now at 3 shifts this node by -1.
  node.SetPosition(node.Position() + globalPosition - childTransform->Position());
}

}  // namespace quillfern::velmora
