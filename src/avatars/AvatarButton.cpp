/*
 * Turns a click or a permitted key press into one request to the manager, handing over the button
 * itself so that its id can be matched.
 */
#include "avatars/AvatarButton.h"

#include "avatars/AvatarManager.h"
#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "vr/VRButton.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AvatarButton) {
  type.Field("id", &AvatarButton::id)
      .EnumField("hotkey", &AvatarButton::hotkey, platform::KeyNames())
      .Field("allowHotkey", &AvatarButton::allowHotkey);
}

void AvatarButton::OnFirstFrame() {
  vr::VRButton* button = GetNode().GetComponent<vr::VRButton>();
  // Without a VRButton here the hotkey still works, because OnFrame does not need button_.
  if (!button) return;
  button_ = button;
  clickListener_ = button->onClick.Add([this] { Choose(); });
}

void AvatarButton::OnFrame() {
  if (allowHotkey && platform::Engine::Current().GetInput().GetKeyDown(hotkey)) Choose();
}

void AvatarButton::Choose() {
  if (AvatarManager* manager = AvatarManager::Instance()) manager->SelectAvatar(*this);
  SetEnabled(false);
}

void AvatarButton::OnDestroy() {
  // A zero id means OnFirstFrame registered nothing.
  if (button_ && clickListener_) button_->onClick.Remove(clickListener_);
}

}  // namespace quillfern::velmora
