#pragma once
// Shows an answer button's click feedback on its face: the animation states that the quiz plays
// on the button, "CardItemCorrect" and "CardItemWrong", turn the face's sprite green for good or
// red for a moment.
#include <string>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace platform {
class Animator;
class SpriteRenderer;
}  // namespace platform

class CardItemTint : public platform::Component {
 public:
  /// Face colour after a correct answer (authored).
  platform::Color correctColor{0.18f, 0.62f, 0.33f, 1.0f};
  /// Face colour while a wrong answer shows (authored).
  platform::Color wrongColor{0.78f, 0.22f, 0.2f, 1.0f};
  /// Seconds a wrong answer shows before the face takes its colour again (authored).
  float wrongSeconds = 1.0f;

 protected:
  /// Finds the animator on the node and the sprite in its subtree, and listens to the animator.
  void OnCreate() override;
  void OnDestroy() override;

 private:
  void Show(const std::string& state);
  platform::Routine ShowWrong();

  platform::Ref<platform::Animator> animator_;
  platform::Ref<platform::SpriteRenderer> face_;
  platform::ListenerId listener_ = 0;
  platform::RoutineHandle wrong_;
  platform::Color rest_ = platform::Color::White();  // the face's colour before a wrong answer showed
};
