/*
 * Copies the active avatar's portrait to the image once, on the first frame, so a later change of
 * avatar does not reach it.
 */
#include "avatars/UpdateAvatarMugshot.h"

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "platform/ui/Image.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(UpdateAvatarMugshot) { type.Field("nonVRImage", &UpdateAvatarMugshot::nonVRImage); }

void UpdateAvatarMugshot::OnFirstFrame() {
  AvatarManager* manager = AvatarManager::Existing();
  Avatar* avatar = manager ? manager->activeAvatar() : nullptr;
  // If anything is lacking, the image keeps its sprite and its node's active state.
  if (!avatar || avatar->mugshot.empty() || !nonVRImage) return;
  nonVRImage->sprite = avatar->mugshot;
  nonVRImage->GetNode().SetActive(true);
}

}  // namespace quillfern::velmora
