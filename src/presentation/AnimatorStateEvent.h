#pragma once
// An animation event: raises `onReached` once each time the animation controller on its node
// has been in `state` for `seconds` (a panel's closing animation telling the step to switch the
// panel off at its end). Re-entering the state arms it again.
#include <string>

#include "platform/animation/Animator.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class AnimatorStateEvent : public platform::Component {
 public:
  /// The state whose moment raises the event (authored).
  std::string state;
  /// Seconds after entering the state (authored; 0 raises it on the first frame tick in the state).
  float seconds = 0.0f;
  /// Raised once per visit of the state (authored bindings).
  platform::Event<> onReached;

 protected:
  /// Finds the controller and follows its state changes.
  void OnFirstFrame() override;
  /// Raises the event when the moment has come.
  void OnFrame() override;
  /// Stops following the controller.
  void OnDestroy() override;

 private:
  platform::Ref<platform::Animator> animator_;
  platform::ListenerId listener_ = 0;
  bool armed_ = false;
};

}  // namespace quillfern::velmora
