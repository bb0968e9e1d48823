#pragma once
// The choice button of one avatar: a click on the VRButton beside it, or its hotkey when allowed,
// selects the avatar whose button carries the same id, once; then the button stops listening.
#include <string>

#include "platform/core/Event.h"
#include "platform/input/Input.h"
#include "platform/scene/Component.h"

namespace quillfern::vr {
class VRButton;
}

namespace quillfern::velmora {

class AvatarButton : public platform::Component {
 public:
  /// The id a button has unless its template sets one.
  static constexpr const char* DEFAULT_ID = "avatar0";

  /// Identifies the avatar this button chooses (authored).
  std::string id = DEFAULT_ID;
  /// The key that presses the button where a keyboard is attached (authored).
  platform::Key hotkey = platform::Key::Num1;
  /// Whether the hotkey presses it (authored).
  bool allowHotkey = false;

 protected:
  /// Listens to the VRButton on this node.
  void OnFirstFrame() override;
  /// Presses on the hotkey.
  void OnFrame() override;
  void OnDestroy() override;

 private:
  void Choose();

  platform::Ref<vr::VRButton> button_;
  platform::ListenerId clickListener_ = 0;
};

}  // namespace quillfern::velmora
