#pragma once
// Follows the clicks of the button on one node, so that the trainee knows when a press landed.
// Buttons are found the way authored bindings find them: a component whose registered type is
// (or derives from) "VRButton", and its registered "onClick" event hook. The watch lets go of
// the hook when it ends or the button is destroyed.
#include <memory>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace platform {
class Component;
class Node;
}  // namespace platform

namespace quillfern::autopilot {

class ButtonWatch {
 public:
  /// Registered type name of the buttons the trainee presses.
  static constexpr const char* kButtonType = "VRButton";

  /// Watches the button on `node`; nullptr when the node carries none.
  static std::unique_ptr<ButtonWatch> On(platform::Node& node);
  /// True when `node` carries a button.
  static bool IsButton(const platform::Node& node);
  ~ButtonWatch();
  ButtonWatch(const ButtonWatch&) = delete;
  ButtonWatch& operator=(const ButtonWatch&) = delete;

  /// Clicks of the button since the watch began.
  int Clicks() const { return *clicks_; }
  /// The watched node (empty once it is destroyed).
  platform::Node* Node() const { return node_.Get(); }

 private:
  ButtonWatch(platform::Component& button, platform::Event<>& onClick);
  platform::Ref<platform::Component> button_;
  platform::Ref<platform::Node> node_;
  platform::Event<>* onClick_ = nullptr;  // inside button_, valid while it lives
  platform::ListenerId listener_ = 0;
  std::shared_ptr<int> clicks_ = std::make_shared<int>(0);
};

}  // namespace quillfern::autopilot
