/*
 * Passes the authored choice to the avatar manager once, on the first frame, and does nothing
 * without a manager.
 */
#include "avatars/ToggleAvatar.h"

#include "avatars/AvatarManager.h"
#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(ToggleAvatar) { type.Field("show", &ToggleAvatar::show); }

void ToggleAvatar::OnFirstFrame() {
  if (AvatarManager* manager = AvatarManager::Instance()) manager->ToggleAvatarVisibility(show);
}

}  // namespace quillfern::velmora
