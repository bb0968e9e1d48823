#pragma once
// Puts the active avatar's portrait on a panel image and shows it.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class Image;
}

namespace quillfern::velmora {

class UpdateAvatarMugshot : public platform::Component {
 public:
  /// The panel image that shows the portrait (authored).
  platform::Ref<platform::Image> nonVRImage;

 protected:
  void OnFirstFrame() override;
};

}  // namespace quillfern::velmora
