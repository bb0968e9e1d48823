#pragma once
// The two variants of a chair, each fitted to one of the avatar bodies: only the one that fits
// the active avatar stays, and Sit() seats the avatar on it.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {
class AvatarSeat;
}

class ToggleAvatarSeat : public platform::Component {
 public:
  /// The chair fitted to an avatar whose node name contains "Jun" (authored).
  platform::Ref<quillfern::velmora::AvatarSeat> JunSeat;
  /// The chair fitted to every other avatar (authored).
  platform::Ref<quillfern::velmora::AvatarSeat> OttilieSeat;

  /// Seats the active avatar on the chair that fits it.
  void Sit();

 protected:
  /// Deactivates the chair that does not fit the active avatar.
  void OnCreate() override;

 private:
  /// True when the active avatar is the one JunSeat fits.
  static bool FitsJun(const platform::Node& avatar);
};
