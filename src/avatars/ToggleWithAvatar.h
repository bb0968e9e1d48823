#pragma once
// Drawables that follow the avatar's visibility: shown while the avatar is shown, or, with
// `invert`, exactly while it is hidden.
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class ToggleWithAvatar : public platform::Component {
 public:
  /// The drawing components switched (authored).
  std::vector<platform::Ref<platform::Component>> renderers;
  /// Hide them on the first frame, before any visibility change (authored).
  bool startDisabled = false;
  /// Show them while the avatar is hidden instead (authored).
  bool invert = false;

 protected:
  void OnFirstFrame() override;
  void OnDestroy() override;

 private:
  void Apply(bool show);

  platform::ListenerId listener_ = 0;
};

}  // namespace quillfern::velmora
