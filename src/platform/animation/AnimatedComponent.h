#pragma once
// Base of the components that the animation phase updates: while enabled on an active node they
// are in the stages they name (AnimationSystem), and they leave when disabled or destroyed.
#include <initializer_list>

#include "platform/animation/AnimationSystem.h"
#include "platform/scene/Component.h"

namespace platform {

class AnimatedComponent : public Component, public AnimationPlayer {
 protected:
  /// A component updated in `stages` (in each, in the order components joined it).
  explicit AnimatedComponent(std::initializer_list<AnimationStage> stages);

  /// Joins the stages; overrides call this first.
  void OnEnable() override;
  /// Leaves the stages; overrides call this.
  void OnDisable() override;
  void OnDestroy() override;

 private:
  unsigned stages_ = 0;  // bit per stage
  bool joined_ = false;
};

}  // namespace platform
