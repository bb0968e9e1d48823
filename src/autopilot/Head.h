#pragma once
// The simulated trainee's head: turns the main camera toward a node at a person's pace and keeps
// it there while the node moves, so that the gaze pointer's ray from the view centre meets it.
// It acts once per frame after the frame ticks (the rig and the hand-held camera have placed
// their nodes by then) and before the late frame ticks in which the gaze pointer casts its ray.
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"

namespace platform {
class Node;
}

namespace quillfern::autopilot {

class Head {
 public:
  /// Fastest turn, in degrees per second of game time.
  static constexpr float kTurnDegreesPerSecond = 240.0f;

  Head() = default;
  ~Head();
  Head(const Head&) = delete;
  Head& operator=(const Head&) = delete;

  /// Turns toward `node` from the next frame on, until told otherwise (nullptr: stay as is).
  void LookAt(platform::Node* node);
  /// The point the head aims at on `node`: the centre of its collider, else of its panel
  /// rectangle, else its position.
  static platform::Vec3 AimPoint(const platform::Node& node);
  /// Keeps the per-frame turning running (it belongs to no scene, so scene changes do not stop
  /// it; this restarts it if a runner-wide stop did). Call once per frame.
  void KeepRunning();

 private:
  platform::Routine Follow();
  // One turning step of `deltaSeconds`, at most kTurnDegreesPerSecond.
  void Turn(float deltaSeconds);

  platform::Ref<platform::Node> target_;
  platform::RoutineHandle routine_;
};

}  // namespace quillfern::autopilot
