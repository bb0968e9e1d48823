/*
 * Runs the joined players once a frame, stage by stage, and lets them join or leave meanwhile. A
 * removal during the run only nulls the list entry and sets a flag; the lists are compacted after
 * the last stage.
 */
#include "platform/animation/AnimationSystem.h"

#include <algorithm>

#include "platform/time/Time.h"

namespace platform {

AnimationSystem& AnimationSystem::Of(Engine& engine) { return engine.OwnedSystem<AnimationSystem>(); }

void AnimationSystem::Join(AnimationPlayer* player, AnimationStage stage) {
  auto& list = stages_[int(stage)];
  if (std::find(list.begin(), list.end(), player) == list.end()) list.push_back(player);
}

void AnimationSystem::Leave(AnimationPlayer* player) {
  for (auto& list : stages_)
    for (auto& p : list)
      if (p == player) {
        // Erasing here would shift the entries under the index loop in Animate, which would then
        // skip a player.
        p = nullptr;
        dirty_ = true;
      }
  if (!running_) {
    for (auto& list : stages_) std::erase(list, nullptr);
    dirty_ = false;
  }
}

void AnimationSystem::Animate() {
  const float delta = Time::DeltaTime();
  running_ = true;
  for (int stage = 0; stage < int(AnimationStage::Count); ++stage) {
    auto& list = stages_[stage];
    // Players that join during the stage start with the next frame.
    const size_t count = list.size();
    for (size_t i = 0; i < count; ++i)
      if (AnimationPlayer* player = list[i]) player->Animate(AnimationStage(stage), delta);
  }
  running_ = false;
  if (dirty_) {
    for (auto& list : stages_) std::erase(list, nullptr);
    dirty_ = false;
  }
}

}  // namespace platform
