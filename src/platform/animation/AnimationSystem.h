#pragma once
// The animation phase of the frame: after the frame ticks and their routines, before the late
// frame ticks (which therefore see the frame's poses). It runs in three stages, each over the
// players that joined it, in the order they joined:
//   Drive    timelines move their time on, fire signals and start animator states;
//   Pose     animators and clip players advance and pose their nodes;
//   Override timelines pose the nodes of their clip tracks over what the animators did.
// Players join while enabled; the system belongs to the engine (Engine::OwnedSystem).
#include <vector>

#include "platform/scene/Engine.h"

namespace platform {

/// The stages of the animation phase, in the order they run.
enum class AnimationStage { Drive = 0, Pose = 1, Override = 2, Count = 3 };

/// Something the animation phase updates (a component, while enabled).
class AnimationPlayer {
 public:
  virtual ~AnimationPlayer() = default;
  /// Runs the player's part of `stage`; `deltaSeconds` is the frame's game time.
  virtual void Animate(AnimationStage stage, float deltaSeconds) = 0;
};

class AnimationSystem : public EngineSystem {
 public:
  /// The animation system of `engine`, made on first use.
  static AnimationSystem& Of(Engine& engine);

  /// Adds `player` to `stage` (not owned; it must leave before it is freed).
  void Join(AnimationPlayer* player, AnimationStage stage);
  /// Removes `player` from every stage; safe during the phase.
  void Leave(AnimationPlayer* player);

  void Animate() override;

 private:
  std::vector<AnimationPlayer*> stages_[int(AnimationStage::Count)];
  bool running_ = false;
  bool dirty_ = false;
};

}  // namespace platform
