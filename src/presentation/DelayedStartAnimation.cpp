/*
 * Hides a text label at the start and later grows it in height from zero to its authored scale.
 * OnFirstFrame finds the label and stores its scale, which the Reveal routine needs, so
 * MakeTextVisible must come after it. PlayDelayedAnimations is independent of the label and starts
 * the animators at once; any delay comes from its caller.
 */
#include "presentation/DelayedStartAnimation.h"

#include <algorithm>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(DelayedStartAnimation) {
  type.Field("animators", &DelayedStartAnimation::animators)
      .Field("START", &DelayedStartAnimation::START)
      .Field("textAnimationDuration", &DelayedStartAnimation::textAnimationDuration)
      .Method("PlayDelayedAnimations", &DelayedStartAnimation::PlayDelayedAnimations)
      .Method("MakeTextVisible", &DelayedStartAnimation::MakeTextVisible);
}

void DelayedStartAnimation::OnFirstFrame() {
  platform::TextLabel* label = GetNode().GetComponentInChildren<platform::TextLabel>();
  if (!label) return;
  textComponent = label;
  // Captured before Reveal changes the scale, since this is the size the label must return to.
  platform::Vec3 scale = label->GetNode().LocalScale();
  textScale_x = scale.x;
  textScale_y = scale.y;
  textScale_z = scale.z;
  label->SetEnabled(false);
}

void DelayedStartAnimation::PlayDelayedAnimations() {
  for (auto& animator : animators)
    if (animator) animator->Play(START);
}

void DelayedStartAnimation::MakeTextVisible() {
  if (!textComponent) {
    platform::Log::Warning("DelayedStartAnimation on '" + GetNode().Name() + "' has no text label to reveal");
    return;
  }
  StartRoutine(Reveal());
}

platform::Routine DelayedStartAnimation::Reveal() {
  platform::Node& labelNode = textComponent->GetNode();
  // Flattened before it is enabled, so the label does not appear at full height first.
  labelNode.SetLocalScale({textScale_x, 0.0f, textScale_z});
  textComponent->SetEnabled(true);
  float timer = 0.0f;
  // A duration of zero skips the loop and its division. With duration 1 and frames of 0.4, the
  // height goes 0.4, 0.8, then 1 instead of 1.2.
  while (timer < textAnimationDuration) {
    timer += platform::Time::DeltaTime();
    // The last step may pass the duration; it must not show the label taller than authored.
    float grown = std::min(timer / textAnimationDuration, 1.0f);
    labelNode.SetLocalScale({textScale_x, textScale_y * grown, textScale_z});
    co_await platform::EndOfFrame();
    // The label can be destroyed during the wait, and labelNode must not be used after that.
    if (!textComponent) co_return;
  }
  // Sets the full height when the loop did not run.
  labelNode.SetLocalScale({textScale_x, textScale_y, textScale_z});
}

}  // namespace quillfern::velmora
