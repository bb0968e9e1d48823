#pragma once
// A full-body IK solver for a humanoid: its bones take the placements of their targets in the
// frame's pose phase (after the late frame ticks, before drawing). The pelvis goes to its
// target (or, without one, stays under the head); the spine bends, the chest toward its goal,
// to bring the head to its target; the shoulders help the arms; each arm and leg is solved
// exactly as a two-bone chain, the elbow toward its bend goal by the goal's weight (otherwise
// down and back), the knee the way the foot's target faces. A target out of reach is approached
// with the limb straight. Targets' rotations are the bones' orientations (a target turned like
// the character's root leaves its bone as modelled). Every slot may be empty; a disabled solver
// leaves the bones to whatever else moves them.
#include <array>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"
#include "platform/scene/Engine.h"

namespace platform {

class Node;

class FullBodyIK : public Component, public Poser {
 public:
  // Targets: world placements the bones are brought to.
  Ref<Node> headTarget;
  Ref<Node> pelvisTarget;
  /// What the chest turns to face.
  Ref<Node> chestGoal;
  /// Where the feet go.
  Ref<Node> leftLegTarget;
  Ref<Node> rightLegTarget;
  /// Where the hands go.
  Ref<Node> leftArmTarget;
  Ref<Node> rightArmTarget;
  /// Where the elbows point, and how much (0 = the natural bend, 1 = toward the goal).
  Ref<Node> leftArmBendGoal;
  Ref<Node> rightArmBendGoal;
  float leftArmBendGoalWeight = 0.0f;
  float rightArmBendGoalWeight = 0.0f;

  // Bone references, filled from the character's Humanoid when not authored.
  Ref<Node> root;
  Ref<Node> head;
  Ref<Node> leftHand;
  Ref<Node> rightHand;

  /// Takes the targets from the children of `targets` called "Head", "Pelvis", "Chest Goal",
  /// "Left Foot", "Right Foot", "Left Hand", "Right Hand", "Left Elbow Goal" and "Right Elbow
  /// Goal" (each one optional; a missing one clears its slot), as the office's chairs hold them
  /// under "Seat Targets". An elbow goal found gets `bendGoalWeight`.
  void TakeTargetsFrom(const Node& targets, float bendGoalWeight = 0.4f);
  /// Finds the bones through the Humanoid on this node or above it; false (nothing is posed)
  /// when there is none or its model is unusable. Called at creation; idempotent.
  bool Bind();
  /// True once the bones are found.
  bool Bound() const { return bound_; }
  /// Poses the bones now (the pose phase calls it each frame while enabled).
  void Pose() override;

 protected:
  void OnCreate() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

 private:
  struct Bone {
    Ref<Node> node;
    Quat restLocal{1, 0, 0, 0};
    Vec3 restPosition{0.0f};
    /// Orientation as modelled, relative to the model's root.
    Quat modelRotation{1, 0, 0, 0};
  };
  struct Limb {
    Bone upper, lower, end;
    /// Which way the middle joint goes when the limb bends, in the upper and lower bones' frames.
    Vec3 bendUpper{0.0f}, bendLower{0.0f};
  };
  enum { kHips, kSpine, kChest, kNeck, kHead, kLeftShoulder, kRightShoulder, kBoneCount };

  bool tried_ = false, bound_ = false;
  std::array<Bone, kBoneCount> bones_;
  std::array<Limb, 4> limbs_;  // left arm, right arm, left leg, right leg
};

}  // namespace platform
