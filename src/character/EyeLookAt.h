#pragma once
// Turns a set of eye bones smoothly toward a target node: the two eyes converge on it, a target
// beyond the cone of `maxAngleToFollow` around the eyes' rest leaves them at rest, and without
// a target they ease back to rest. Each update blends each eye by `followSpeed` of the remaining
// turn (per update, not per second). On an avatar the target is whatever the user's gaze ray
// meets (EyeTracking). A humanoid's eyes may be named through `humanoidAnimator` instead of
// being listed in `eyes`.
#include <vector>

#include "character/AxisRotation.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {
class Humanoid;
class Node;
}  // namespace platform

namespace quillfern::velmora {

class EyeLookAt : public platform::Component {
 public:
  /// In which tick the eyes are updated.
  enum class UpdateTime { Frame = 0, LateFrame = 1 };

  /// The eye bones (authored; taken from `humanoidAnimator` when empty).
  std::vector<platform::Ref<platform::Node>> eyes;
  /// Corrections applied to every aim frame after aiming, in order.
  std::vector<AxisRotation> offset;
  /// Master switch of the update.
  bool updateEyes = false;
  /// Euler degrees added to each eye's starting orientation to make its rest.
  platform::Vec3 restingRotationOffset{0.0f};
  /// Write the result to the humanoid's eye bones instead of `eyes`.
  bool isHumanoid = false;
  /// The humanoid rig whose eye bones are used.
  platform::Ref<platform::Humanoid> humanoidAnimator;
  platform::Ref<platform::Node> humanoidLeftEye;
  platform::Ref<platform::Node> humanoidRightEye;
  /// What the eyes look at; none means rest.
  platform::Ref<platform::Node> target;
  /// Largest turn from rest that the eyes follow, degrees.
  float maxAngleToFollow = 20.0f;
  /// Share of the remaining turn done in each update.
  float followSpeed = 0.2f;
  /// Distance between the two eyes, metres.
  float eyeSpread = 0.0f;
  /// Rest orientation (local) and aim frame of each eye, made at start.
  std::vector<platform::Quat> restingRotations;
  std::vector<platform::Ref<platform::Node>> targetTransforms;
  UpdateTime updateTime = UpdateTime::LateFrame;
  /// Scene authoring only.
  bool showGizmos = false;

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnLateFrame() override;

 private:
  void UpdateEyes();
  bool TargetInRange() const;
};

}  // namespace quillfern::velmora
