/*
 * Keeps a component's cached tick flag, hooks and routines in step with its own state and its
 * node's. SetEnabled refreshes the flag first, then runs a hook only for a created, undestroyed
 * component on an active node. A component that still owes its first frame is queued with the
 * engine, which sets the flag when that frame comes.
 */
#include "platform/scene/Component.h"

#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace platform {

Component::~Component() {
  if (Engine::HasCurrent()) {
    Engine::Current().Scheduler().StopAllOf(this);
    Engine::Current().Unregister(this);
  }
}

void Component::RefreshTicking() {
  ticking_ = enabled_ && !destroyed_ && firstFrameDone_ && node_ && node_->ActiveInHierarchy();
}

bool Component::IsActiveAndEnabled() const { return enabled_ && !destroyed_ && node_ && node_->ActiveInHierarchy(); }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  RefreshTicking();
  if (!node_ || !node_->ActiveInHierarchy() || !created_ || destroyed_) return;
  if (enabled) {
    enabledHookRan_ = true;
    OnEnable();
    if (!firstFrameDone_) Engine::Current().QueueFirstFrame(this);
  } else if (enabledHookRan_) {
    enabledHookRan_ = false;
    OnDisable();
  }
}

RoutineHandle Component::StartRoutine(Routine routine) {
  // A component on an inactive node cannot run routines, as the routine would never be resumed
  // in the intended order once the node is deactivated.
  if (destroyed_ || !node_ || !node_->ActiveInHierarchy()) return {};
  return Engine::Current().Scheduler().Start(std::move(routine), this);
}

void Component::StopRoutine(RoutineHandle handle) {
  // A handle to another component's routine is ignored, so one owner cannot stop what another
  // started.
  if (handle.IsRunning() && handle.root->owner == this) Engine::Current().Scheduler().Stop(handle.root);
}

void Component::StopAllRoutines() { Engine::Current().Scheduler().StopAllOf(this); }

}  // namespace platform
