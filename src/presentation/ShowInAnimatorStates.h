#pragma once
// Gives the states of the animation controller on its node a look: its target nodes are shown
// while the controller is in one of the named states and hidden in every other state (a check
// box's tick in "CheckBox", a pop-up's card in "Show"). The controller may be added at run time
// by another component; it is looked up on the first frame.
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class ShowInAnimatorStates : public platform::Component {
 public:
  /// States in which the targets show (authored).
  std::vector<std::string> states;
  /// Nodes shown in those states and hidden otherwise (authored).
  std::vector<platform::Ref<platform::Node>> targets;

 protected:
  /// Finds the controller, follows its state changes and applies the current state.
  void OnFirstFrame() override;
  /// Stops following the controller.
  void OnDestroy() override;

 private:
  void Apply(const std::string& state);

  platform::Ref<platform::Animator> animator_;
  platform::ListenerId listener_ = 0;
};

}  // namespace quillfern::velmora
