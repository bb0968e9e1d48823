#pragma once
// The physics step: after each fixed tick it finds the collider pairs that began to overlap with
// at least one trigger among them and calls OnTriggerEnter on the enabled components of both
// nodes (each receives the other collider). Colliders on the same node never pair.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/scene/Engine.h"

namespace platform {

class Collider;

class PhysicsWorld : public EngineSystem {
 public:
  /// Joins `engine`'s frame; leaves it when destroyed (must not outlive the engine).
  explicit PhysicsWorld(Engine& engine);
  ~PhysicsWorld() override;
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  /// Finds the pairs that began to overlap and reports them.
  void AfterFixedTick() override;
  /// Number of trigger pairs overlapping after the last step.
  size_t OverlapCount() const { return overlapping_.size(); }

 private:
  struct Pair {
    Ref<Collider> a, b;
  };
  bool WasOverlapping(const Collider* a, const Collider* b) const;
  // Calls OnTriggerEnter(other) on the enabled components of `receiver`'s node.
  static void Report(Collider& receiver, Collider& other);

  Engine& engine_;
  std::vector<Pair> overlapping_;
};

}  // namespace platform
