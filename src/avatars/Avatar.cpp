/*
 * Registers the avatar's authored fields and reads its identity from the button template.
 */
#include "avatars/Avatar.h"

#include "avatars/AvatarButton.h"
#include "platform/animation/LipSync.h"
#include "platform/content/Registry.h"
#include "platform/ik/FullBodyIK.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(Avatar) {
  type.Field("button", &Avatar::button)
      .Field("ik", &Avatar::ik)
      .Field("lipSync", &Avatar::lipSync)
      .Field("mugshot", &Avatar::mugshot);
}

std::optional<std::string> Avatar::ButtonId() const {
  // The manager compares this with the pressed button's id, and nullopt equals no string.
  if (!button) return std::nullopt;
  return button->RootString("AvatarButton", "id").value_or(AvatarButton::DEFAULT_ID);
}

}  // namespace quillfern::velmora
