/*
 * Follows the active avatar's head bone in world space, asking the manager for a solver for as
 * long as it holds none.
 */
#include "avatars/AvatarHeadTracking.h"

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "platform/content/Registry.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AvatarHeadTracking) { type.Field("offset", &AvatarHeadTracking::offset); }

void AvatarHeadTracking::OnFrame() {
  if (platform::FullBodyIK* ik = ikTarget.Get()) {
    if (ik->head) GetNode().SetPosition(ik->head->Position() + offset);
    return;
  }
  AvatarManager* manager = AvatarManager::Existing();
  // A solver found here moves the node from the next frame on.
  if (Avatar* avatar = manager ? manager->activeAvatar() : nullptr) ikTarget = avatar->ik;
}

}  // namespace quillfern::velmora
