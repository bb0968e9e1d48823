/*
 * Subscribes to the manager's visibility event on the first frame and switches the listed
 * components on each call, until OnDestroy ends the subscription.
 */
#include "avatars/ToggleWithAvatar.h"

#include "avatars/AvatarManager.h"
#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(ToggleWithAvatar) {
  type.Field("renderers", &ToggleWithAvatar::renderers)
      .Field("startDisabled", &ToggleWithAvatar::startDisabled)
      .Field("invert", &ToggleWithAvatar::invert);
}

void ToggleWithAvatar::OnFirstFrame() {
  if (AvatarManager* manager = AvatarManager::Instance())
    listener_ = manager->OnAvatarVisibilityToggled.Add([this](bool show) { Apply(show); });
  if (startDisabled) Apply(false);
}

// With invert set, show = true disables the components and show = false enables them.
void ToggleWithAvatar::Apply(bool show) {
  for (const platform::Ref<platform::Component>& renderer : renderers)
    if (renderer) renderer->SetEnabled(show != invert);
}

// The listener captures this object, so it must not outlive it. An id of 0 means none was added.
void ToggleWithAvatar::OnDestroy() {
  if (!listener_) return;
  if (AvatarManager* manager = AvatarManager::Existing()) manager->OnAvatarVisibilityToggled.Remove(listener_);
}

}  // namespace quillfern::velmora
