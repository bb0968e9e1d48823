/*
 * Turns the listed stages into a bitmask, which enabling uses to join the animation system once
 * for each stage named.
 */
#include "platform/animation/AnimatedComponent.h"

namespace platform {

AnimatedComponent::AnimatedComponent(std::initializer_list<AnimationStage> stages) {
  for (AnimationStage stage : stages) stages_ |= 1u << unsigned(stage);
}

void AnimatedComponent::OnEnable() {
  AnimationSystem& system = AnimationSystem::Of(Engine::Current());
  for (int stage = 0; stage < int(AnimationStage::Count); ++stage)
    if (stages_ & (1u << unsigned(stage))) system.Join(this, AnimationStage(stage));
  joined_ = true;
}

void AnimatedComponent::OnDisable() {
  // The joined_ test makes a repeated call do nothing, as when OnDestroy follows a disable.
  if (joined_ && Engine::HasCurrent()) AnimationSystem::Of(Engine::Current()).Leave(this);
  joined_ = false;
}

void AnimatedComponent::OnDestroy() { OnDisable(); }

}  // namespace platform
