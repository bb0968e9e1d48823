#pragma once
// A delayed text reveal: the first text label below the node is hidden on the first frame, and
// MakeTextVisible() grows it back along Y over `textAnimationDuration` seconds; bound methods
// also start the authored animation controllers.
#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"
#include "platform/ui/TextLabel.h"

namespace quillfern::velmora {

class DelayedStartAnimation : public platform::Component {
 public:
  /// Controllers started by PlayDelayedAnimations (authored).
  std::vector<platform::Ref<platform::Animator>> animators;
  /// State they play.
  std::string START = "Start";
  /// Seconds the reveal takes.
  float textAnimationDuration = 1.0f;
  /// The first text label among the node's children (found on the first frame).
  platform::Ref<platform::TextLabel> textComponent;
  /// The label's local scale X, Y and Z when it was found.
  float textScale_x = 1.0f;
  float textScale_y = 1.0f;
  float textScale_z = 1.0f;

  /// Plays START on every controller in `animators`, in order.
  void PlayDelayedAnimations();
  /// Shows the label and grows it along Y to its captured scale.
  void MakeTextVisible();

 protected:
  void OnFirstFrame() override;

 private:
  platform::Routine Reveal();
};

}  // namespace quillfern::velmora
