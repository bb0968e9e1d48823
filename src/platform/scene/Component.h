#pragma once
// Components: behaviour attached to a node. The engine calls the protected hooks in the frame
// order of docs/architecture.md; derived classes override the ones they need.
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"

namespace platform {

class Node;
class Collider;
class Engine;
// Privately a routine owner: only the scheduler's callers here (Node, Engine) hand it over.
class Component : public Object, private detail::RoutineOwner {
 public:
  ~Component() override;

  /// The node this component is attached to (valid for the component's whole life).
  Node& GetNode() const { return *node_; }
  /// Registered type name (set when the component is added).
  const std::string& TypeName() const { return typeName_; }

  /// Enabled flag of the component itself.
  bool Enabled() const { return enabled_; }
  /// Enables or disables the component; disabling does not stop its routines.
  void SetEnabled(bool enabled);
  /// Enabled and on a node that is active in the hierarchy.
  bool IsActiveAndEnabled() const;
  /// Marked for destruction (it has left every lookup).
  bool IsDestroyed() const { return destroyed_; }

  /// Starts `routine` on this component, running it at once up to its first wait.
  RoutineHandle StartRoutine(Routine routine);
  /// Stops one routine of this component.
  void StopRoutine(RoutineHandle handle);
  /// Stops every routine of this component, with the routines they wait on.
  void StopAllRoutines();
  /// Number of routines running on this component.
  size_t RoutineCount() const { return routines_.size(); }

 protected:
  Component() = default;

  /// Runs once, when the component first exists on a node active in the hierarchy.
  virtual void OnCreate() {}
  /// Runs after OnCreate and on every later inactive-to-active change.
  virtual void OnEnable() {}
  /// Runs once, just before the first OnFrame, while enabled.
  virtual void OnFirstFrame() {}
  /// Runs every frame while active and enabled.
  virtual void OnFrame() {}
  /// Runs every frame after the routines, while active and enabled.
  virtual void OnLateFrame() {}
  /// Runs at the fixed rate while active and enabled.
  virtual void OnFixedTick() {}
  /// Runs on every active-to-inactive change and before OnDestroy.
  virtual void OnDisable() {}
  /// Runs once when the component is freed, if OnCreate ran.
  virtual void OnDestroy() {}
  /// A collider entered one of this node's trigger colliders (physics step).
  virtual void OnTriggerEnter(Collider& other) { (void)other; }

 private:
  friend class Node;
  friend class Engine;
  friend class PhysicsWorld;

  /// Caches whether the per-frame hooks run, so the frame loops touch only the component.
  void RefreshTicking();

  Node* node_ = nullptr;
  std::string typeName_;
  bool ticking_ = false;
  bool enabled_ = true;
  bool created_ = false;
  bool enabledHookRan_ = false;  // OnEnable ran without a matching OnDisable
  bool firstFrameDone_ = false;
  bool firstFramePending_ = false;
  bool destroyed_ = false;
  int liveIndex_ = -1;
};

}  // namespace platform
