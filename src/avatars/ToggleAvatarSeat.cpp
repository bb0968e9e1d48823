/*
 * Chooses between two chairs by the active avatar's node name. OnCreate switches off the chair
 * that does not fit, and Sit uses the same test to pick the one that does. Each looks the avatar
 * up when it is called; nothing is remembered between them.
 */
#include "avatars/ToggleAvatarSeat.h"

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "avatars/AvatarSeat.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

using quillfern::velmora::Avatar;
using quillfern::velmora::AvatarManager;

VELMORA_REGISTER_ROOT(ToggleAvatarSeat) {
  type.Field("JunSeat", &ToggleAvatarSeat::JunSeat)
      .Field("OttilieSeat", &ToggleAvatarSeat::OttilieSeat)
      .Method("Sit", &ToggleAvatarSeat::Sit);
}

namespace {
Avatar* ActiveAvatar() {
  AvatarManager* manager = AvatarManager::Existing();
  return manager ? manager->activeAvatar() : nullptr;
}
}  // namespace

// The match is case-sensitive and may sit anywhere in the name: "Avatar_Jun" fits, "jun" does not.
bool ToggleAvatarSeat::FitsJun(const platform::Node& avatar) { return avatar.Name().find("Jun") != std::string::npos; }

void ToggleAvatarSeat::OnCreate() {
  platform::Log::Info("ToggleAvatarSeat awake");
  Avatar* avatar = ActiveAvatar();
  // With no avatar active yet, both chairs stay as they are.
  if (!avatar) return;
  platform::Log::Info("ToggleAvatarSeat: active avatar " + avatar->GetNode().Name());
  const auto& unfit = FitsJun(avatar->GetNode()) ? OttilieSeat : JunSeat;
  if (unfit) unfit->GetNode().SetActive(false);
}

void ToggleAvatarSeat::Sit() {
  Avatar* avatar = ActiveAvatar();
  if (!avatar) {
    platform::Log::Error("ToggleAvatarSeat on '" + GetNode().Name() + "': no avatar is active, so no one can sit");
    return;
  }
  const auto& seat = FitsJun(avatar->GetNode()) ? JunSeat : OttilieSeat;
  if (seat) seat->Sit();
}
