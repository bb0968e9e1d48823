/*
 * Registers the authored fields so that scene data can name them; the component then destroys
 * itself, not its node, on its first frame.
 */
#include "recording/MirrorPose.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(MirrorPose) {
  type.Field("targetRoot", &MirrorPose::targetRoot)
      .Field("sourceNodes", &MirrorPose::sourceNodes)
      .Field("targetNodes", &MirrorPose::targetNodes)
      .Field("rotationOffsets", &MirrorPose::rotationOffsets);
}

void MirrorPose::OnFirstFrame() { platform::Destroy(this); }

}  // namespace quillfern::velmora
