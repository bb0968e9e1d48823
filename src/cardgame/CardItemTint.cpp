/*
 * Turns animator state names into face colours. OnCreate subscribes Show to the animator, and Show
 * either sets the lasting colour or starts ShowWrong, which puts back the colour kept in rest_.
 */
#include "cardgame/CardItemTint.h"

#include "platform/animation/Animator.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/graphics/SpriteRenderer.h"

VELMORA_REGISTER_ROOT(CardItemTint) {
  type.Field("correctColor", &CardItemTint::correctColor)
      .Field("wrongColor", &CardItemTint::wrongColor)
      .Field("wrongSeconds", &CardItemTint::wrongSeconds);
}

void CardItemTint::OnCreate() {
  animator_ = GetNode().GetComponent<platform::Animator>();
  face_ = GetNode().GetComponentInChildren<platform::SpriteRenderer>(true);
  if (!animator_ || !face_) {
    platform::Log::Warning("CardItemTint on '" + GetNode().Name() +
                           "' needs an Animator on its node and a SpriteRenderer below it; it shows nothing");
    return;
  }
  listener_ = animator_->stateEntered.Add([this](const std::string& state) { Show(state); });
}

void CardItemTint::OnDestroy() {
  if (animator_) animator_->stateEntered.Remove(listener_);
}

void CardItemTint::Show(const std::string& state) {
  if (state == "CardItemCorrect") {
    // A wrong answer's routine still waiting would otherwise paint rest_ over the correct colour.
    StopRoutine(wrong_);
    face_->color = correctColor;
  } else if (state == "CardItemWrong") {
    // Saved only when no wrong answer is showing, and before the stop below; a second wrong press
    // within wrongSeconds would otherwise save wrongColor as the resting colour.
    if (!wrong_.IsRunning()) rest_ = face_->color;
    StopRoutine(wrong_);
    wrong_ = StartRoutine(ShowWrong());
  }
}

platform::Routine CardItemTint::ShowWrong() {
  face_->color = wrongColor;
  co_await platform::Wait(wrongSeconds);
  // The sprite may have gone during the wait.
  if (face_) face_->color = rest_;
}
