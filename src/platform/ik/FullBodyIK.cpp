#include "platform/ik/FullBodyIK.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/quaternion.hpp>

#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(FullBodyIK) {
  type.Field("headTarget", &FullBodyIK::headTarget)
      .Field("pelvisTarget", &FullBodyIK::pelvisTarget)
      .Field("chestGoal", &FullBodyIK::chestGoal)
      .Field("leftLegTarget", &FullBodyIK::leftLegTarget)
      .Field("rightLegTarget", &FullBodyIK::rightLegTarget)
      .Field("leftArmTarget", &FullBodyIK::leftArmTarget)
      .Field("rightArmTarget", &FullBodyIK::rightArmTarget)
      .Field("leftArmBendGoal", &FullBodyIK::leftArmBendGoal)
      .Field("rightArmBendGoal", &FullBodyIK::rightArmBendGoal)
      .Field("leftArmBendGoalWeight", &FullBodyIK::leftArmBendGoalWeight)
      .Field("rightArmBendGoalWeight", &FullBodyIK::rightArmBendGoalWeight)
      .Field("root", &FullBodyIK::root)
      .Field("head", &FullBodyIK::head)
      .Field("leftHand", &FullBodyIK::leftHand)
      .Field("rightHand", &FullBodyIK::rightHand);
}

namespace {

// A world placement while solving (uniform scale carried separately).
struct Placement {
  Vec3 p{0.0f};
  Quat r{1, 0, 0, 0};
};

Placement Child(const Placement& parent, const Vec3& localPosition, const Quat& localRotation, float scale) {
  return {parent.p + parent.r * (localPosition * scale), parent.r * localRotation};
}

// The smallest rotation taking direction a to direction b.
Quat FromTo(const Vec3& a, const Vec3& b) {
  const float la = glm::length(a), lb = glm::length(b);
  if (la < 1e-9f || lb < 1e-9f) return math::Identity();
  return glm::rotation(a / la, b / lb);
}

// `share` of a rotation (a normalised linear blend: the turns here are small, and a spherical
// blend's trigonometry was a good part of a solve), and a rotation limited to `maxDegrees`.
Quat Part(const Quat& q, float share) { return math::Lerp(math::Identity(), q, share); }
Quat Limit(const Quat& q, float maxDegrees) {
  const float angle = math::Angle(math::Identity(), q);
  return angle > maxDegrees ? Part(q, maxDegrees / angle) : q;
}

// The rotation that takes the direction `fromAlong` to `toAlong` and turns about it so that
// `fromToward` leans where `toToward` does.
Quat Reframe(const Vec3& fromAlong, const Vec3& fromToward, const Vec3& toAlong, const Vec3& toToward) {
  const Quat swing = FromTo(fromAlong, toAlong);
  const float length = glm::length(toAlong);
  if (length < 1e-9f) return swing;
  const Vec3 axis = toAlong / length;
  // The turn about the axis from its signed angle, which holds when the two leanings are
  // opposite (a shortest-arc rotation would then leave the axis).
  const Vec3 turned = swing * fromToward;
  const Vec3 a = turned - axis * glm::dot(turned, axis), b = toToward - axis * glm::dot(toToward, axis);
  return glm::angleAxis(std::atan2(glm::dot(glm::cross(a, b), axis), glm::dot(a, b)), axis) * swing;
}

// Spreads of the head's reach over the spine, chest and neck (each of what is left), and the
// turn of the chest toward its goal that the spine takes.
constexpr float kSpineShares[3] = {0.25f, 0.5f, 1.0f};
constexpr int kSpreadIterations = 1;
constexpr float kChestGoalLimit = 35.0f;  // degrees
constexpr float kShoulderShare = 0.3f, kShoulderLimit = 18.0f;

}  // namespace

void FullBodyIK::OnCreate() { Bind(); }

void FullBodyIK::TakeTargetsFrom(const Node& targets, float bendGoalWeight) {
  auto child = [&](const char* name) { return Ref<Node>(targets.Find(name)); };
  headTarget = child("Head");
  pelvisTarget = child("Pelvis");
  chestGoal = child("Chest Goal");
  leftLegTarget = child("Left Foot");
  rightLegTarget = child("Right Foot");
  leftArmTarget = child("Left Hand");
  rightArmTarget = child("Right Hand");
  leftArmBendGoal = child("Left Elbow Goal");
  rightArmBendGoal = child("Right Elbow Goal");
  leftArmBendGoalWeight = leftArmBendGoal ? bendGoalWeight : 0.0f;
  rightArmBendGoalWeight = rightArmBendGoal ? bendGoalWeight : 0.0f;
}

void FullBodyIK::OnEnable() { Engine::Current().AddPoser(this); }

void FullBodyIK::OnDisable() { Engine::Current().RemovePoser(this); }

void FullBodyIK::OnDestroy() { Engine::Current().RemovePoser(this); }

bool FullBodyIK::Bind() {
  if (tried_) return bound_;
  tried_ = true;
  Humanoid* humanoid = GetNode().GetComponentInParent<Humanoid>();
  if (!humanoid) {
    Log::Error("FullBodyIK on " + GetNode().Name() + " finds no Humanoid on its node or above it; nothing is posed");
    return false;
  }
  if (!humanoid->Bind()) return false;
  const Node* modelRoot = humanoid->GetNode().GetComponent<ModelInstance>()->ModelRoot();
  const Quat toModel = glm::conjugate(modelRoot->Rotation());
  auto bone = [&](HumanBone which) {
    Bone b;
    Node* node = humanoid->Bone(which);
    b.node = node;
    b.restLocal = node->LocalRotation();
    b.restPosition = node->LocalPosition();
    b.modelRotation = toModel * node->Rotation();
    return b;
  };
  bones_ = {bone(HumanBone::Hips), bone(HumanBone::Spine), bone(HumanBone::Chest), bone(HumanBone::Neck),
            bone(HumanBone::Head), bone(HumanBone::LeftShoulder), bone(HumanBone::RightShoulder)};
  // Elbows go back when the arms bend, knees forward (the model's -Z and +Z).
  auto limb = [&](HumanBone upper, HumanBone lower, HumanBone end, Vec3 bend) {
    Limb l{bone(upper), bone(lower), bone(end), {}, {}};
    l.bendUpper = glm::conjugate(l.upper.modelRotation) * bend;
    l.bendLower = glm::conjugate(l.lower.modelRotation) * bend;
    return l;
  };
  limbs_ = {limb(HumanBone::LeftUpperArm, HumanBone::LeftLowerArm, HumanBone::LeftHand, {0, 0, -1}),
            limb(HumanBone::RightUpperArm, HumanBone::RightLowerArm, HumanBone::RightHand, {0, 0, -1}),
            limb(HumanBone::LeftUpperLeg, HumanBone::LeftLowerLeg, HumanBone::LeftFoot, {0, 0, 1}),
            limb(HumanBone::RightUpperLeg, HumanBone::RightLowerLeg, HumanBone::RightFoot, {0, 0, 1})};
  if (!root) root = bones_[kHips].node.Get()->Parent();
  if (!head) head = humanoid->Bone(HumanBone::Head);
  if (!leftHand) leftHand = humanoid->Bone(HumanBone::LeftHand);
  if (!rightHand) rightHand = humanoid->Bone(HumanBone::RightHand);
  bound_ = true;
  return true;
}

namespace {

// The distance from its root at which a chain of two segments, `a` and `b` metres long, ends
// when aimed at a point `distance` metres away.
float Reachable(float distance, float a, float b) { return std::clamp(distance, std::abs(a - b) + 1e-4f, a + b); }

// The middle joint of a chain of two segments, `a` and `b` metres long, from `root` toward
// `target`: as near the target as the lengths allow (straight toward one beyond reach), bent in
// the plane of root, target and the direction `bend`.
Vec3 MiddleJoint(const Vec3& root, const Vec3& target, float a, float b, const Vec3& bend) {
  const Vec3 toTarget = target - root;
  const float distance = glm::length(toTarget);
  if (distance < 1e-6f) return root + glm::normalize(bend) * a;
  const Vec3 u = toTarget / distance;
  Vec3 v = bend - u * glm::dot(u, bend);
  const float vLength = glm::length(v);
  v = vLength > 1e-6f ? v / vLength : glm::normalize(glm::cross(u, std::abs(u.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0)));
  const float d = Reachable(distance, a, b);
  const float along = (a * a - b * b + d * d) / (2.0f * d);
  return root + u * along + v * std::sqrt(std::max(a * a - along * along, 0.0f));
}

// The joints (spine, chest, neck, head) of the spine `chain` brought onto `goal`: the chest stays
// where it is when the neck and head can reach the goal from there, else it turns about the
// spine's joint just far enough; the neck then bends toward where it was. A goal beyond reach
// gets the spine straight toward it.
template <class Chain>
std::array<Vec3, 4> ReachHead(const Chain& chain, const Vec3& goal) {
  std::array<float, 3> lengths;
  for (size_t i = 0; i < 3; ++i) lengths[i] = glm::length(chain[i + 1].p - chain[i].p);
  std::array<Vec3, 4> joints;
  joints[0] = chain[0].p;
  const float fromChest = std::clamp(glm::length(goal - chain[1].p), std::abs(lengths[1] - lengths[2]), lengths[1] + lengths[2]);
  joints[1] = MiddleJoint(joints[0], goal, lengths[0], fromChest, chain[1].p - joints[0]);
  joints[2] = MiddleJoint(joints[1], goal, lengths[1], lengths[2], chain[2].p - joints[1]);
  joints[3] = joints[2] + glm::normalize(goal - joints[2]) * lengths[2];
  return joints;
}

// One arm or leg as a two-bone chain from `parent`'s frame: the middle joint in the plane of
// the chain's root, the target and `bend`; straight toward a target beyond reach. Returns the
// world rotations of the two bones.
struct LimbResult {
  Quat upper, lower;
  Vec3 middle;
};

template <class Limb>
LimbResult SolveLimb(const Limb& limb, const Placement& parent, float scale, const Vec3& target, const Vec3& bend) {
  const Placement upperRest = Child(parent, limb.upper.restPosition, limb.upper.restLocal, scale);
  const Vec3 a0 = upperRest.p;
  const float a = glm::length(limb.lower.restPosition) * scale, b = glm::length(limb.end.restPosition) * scale;
  const Vec3 toTarget = target - a0;
  const float distance = glm::length(toTarget);
  const Vec3 u = distance > 1e-6f ? toTarget / distance : glm::normalize(upperRest.r * limb.lower.restPosition);
  Vec3 v = bend - u * glm::dot(u, bend);
  if (glm::length(v) < 1e-5f) {
    const Vec3 modelled = upperRest.r * limb.bendUpper;
    v = modelled - u * glm::dot(u, modelled);
  }
  v = glm::normalize(v);
  const Vec3 middle = MiddleJoint(a0, a0 + u * std::max(distance, 1e-5f), a, b, v);
  const Vec3 end = a0 + u * Reachable(distance, a, b);

  LimbResult out;
  out.middle = middle;
  const Quat r1 = Reframe(upperRest.r * limb.lower.restPosition, upperRest.r * limb.bendUpper, middle - a0, v);
  out.upper = glm::normalize(r1 * upperRest.r);
  const Quat lowerRest = out.upper * limb.lower.restLocal;
  const Quat r2 = Reframe(lowerRest * limb.end.restPosition, lowerRest * limb.bendLower, end - middle, v);
  out.lower = glm::normalize(r2 * lowerRest);
  return out;
}

// Puts a bone at a world rotation, given its parent's world rotation. (Rotations here are unit
// quaternions, so their conjugates are their inverses.)
void SetWorld(Node& node, const Quat& parentWorld, const Quat& world) {
  node.SetLocalRotation(glm::conjugate(parentWorld) * world);
}

}  // namespace

void FullBodyIK::Pose() {
  if (!bound_ || !bones_[kHips].node) return;
  Node& hipsNode = *bones_[kHips].node.Get();
  const Node* hipsParent = hipsNode.Parent();
  const float scale = hipsParent ? hipsParent->LossyScale().x : 1.0f;
  const Placement parent{hipsParent ? hipsParent->Position() : Vec3(0.0f),
                                hipsParent ? hipsParent->Rotation() : math::Identity()};
  const Vec3 up = parent.r * Vec3(0, 1, 0);
  const Node* headGoal = headTarget.Get();

  // The pelvis: at its target, or under the head, turned with it.
  Placement hips = Child(parent, bones_[kHips].restPosition, bones_[kHips].restLocal, scale);
  auto restChain = [&](const Placement& from) {
    std::array<Placement, 4> chain;  // spine, chest, neck, head
    chain[0] = Child(from, bones_[kSpine].restPosition, bones_[kSpine].restLocal, scale);
    for (int i = 1; i < 4; ++i) chain[size_t(i)] = Child(chain[size_t(i - 1)], bones_[size_t(kSpine + i)].restPosition, bones_[size_t(kSpine + i)].restLocal, scale);
    return chain;
  };
  if (const Node* pelvis = pelvisTarget.Get()) {
    hips = {pelvis->Position(), pelvis->Rotation() * bones_[kHips].modelRotation};
  } else if (headGoal) {
    const Vec3 forward = headGoal->Rotation() * Vec3(0, 0, 1);
    const Vec3 flat = forward - up * glm::dot(forward, up);
    const Quat yaw = glm::length(flat) > 1e-4f ? FromTo(parent.r * Vec3(0, 0, 1), flat) : math::Identity();
    hips.r = yaw * hips.r;
    const Vec3 offset = restChain(hips)[3].p - hips.p;
    hips.p = headGoal->Position() - offset;
  }

  // The spine: turned toward the chest's goal, then bent so the head reaches its target.
  std::array<Placement, 4> chain = restChain(hips);
  // Local rotations of the chain as they are being solved, so that children follow parents.
  std::array<Quat, 4> local = {bones_[kSpine].restLocal, bones_[kChest].restLocal, bones_[kNeck].restLocal,
                               bones_[kHead].restLocal};
  // Places bone `from` of the chain and those after it from their local rotations.
  auto rebuild = [&](int from) {
    for (int i = from; i < 4; ++i)
      chain[size_t(i)] = Child(i == 0 ? hips : chain[size_t(i - 1)], bones_[size_t(kSpine + i)].restPosition, local[size_t(i)], scale);
  };
  // Turns bone i of the chain by a world rotation about its own joint.
  auto turn = [&](int i, const Quat& world) {
    const Quat parentWorld = i == 0 ? hips.r : chain[size_t(i - 1)].r;
    local[size_t(i)] = glm::normalize(glm::conjugate(parentWorld) * (world * chain[size_t(i)].r));
    rebuild(i);
  };
  if (const Node* goal = chestGoal.Get()) {
    const Vec3 facing = chain[1].r * (glm::conjugate(bones_[kChest].modelRotation) * Vec3(0, 0, 1));
    turn(0, Part(Limit(FromTo(facing, goal->Position() - chain[1].p), kChestGoalLimit), 0.4f));
    const Vec3 facing2 = chain[1].r * (glm::conjugate(bones_[kChest].modelRotation) * Vec3(0, 0, 1));
    turn(1, Limit(FromTo(facing2, goal->Position() - chain[1].p), kChestGoalLimit));
  }
  if (headGoal) {
    const Vec3 goal = headGoal->Position();
    // Turns spread the bend along the spine; the chain's joints are then brought exactly to the
    // head's target in closed form, and each bone turned onto them.
    for (int iteration = 0; iteration < kSpreadIterations; ++iteration)
      for (int i = 0; i < 3; ++i) turn(i, Part(FromTo(chain[3].p - chain[size_t(i)].p, goal - chain[size_t(i)].p), kSpineShares[i]));
    const std::array<Vec3, 4> joints = ReachHead(chain, goal);
    for (int i = 0; i < 3; ++i) turn(i, FromTo(chain[size_t(i + 1)].p - chain[size_t(i)].p, joints[size_t(i + 1)] - chain[size_t(i)].p));
    // The neck takes half the head's turn about itself, so the skin between them twists less.
    const Quat headWorld = headGoal->Rotation() * bones_[kHead].modelRotation;
    const Quat restHead = chain[2].r * bones_[kHead].restLocal;
    const Vec3 axis = glm::normalize(chain[3].p - chain[2].p);
    const Quat relative = headWorld * glm::conjugate(restHead);
    const Quat twist = glm::normalize(Quat(relative.w, axis * glm::dot(Vec3(relative.x, relative.y, relative.z), axis)));
    turn(2, Part(twist, 0.5f));
    local[3] = glm::normalize(glm::conjugate(chain[2].r) * headWorld);
    rebuild(3);
  }

  // Write the trunk.
  hipsNode.SetLocalPosition(glm::conjugate(parent.r) * (hips.p - parent.p) / scale);
  hipsNode.SetLocalRotation(glm::conjugate(parent.r) * hips.r);
  for (int i = 0; i < 4; ++i) bones_[size_t(kSpine + i)].node.Get()->SetLocalRotation(local[size_t(i)]);

  // Arms: the shoulder leans toward the hand's target; the elbow toward its bend goal.
  const Placement chest = chain[1];
  const Node* armTargets[2] = {leftArmTarget.Get(), rightArmTarget.Get()};
  const Node* bendGoals[2] = {leftArmBendGoal.Get(), rightArmBendGoal.Get()};
  const float bendWeights[2] = {leftArmBendGoalWeight, rightArmBendGoalWeight};
  for (int side = 0; side < 2; ++side) {
    Bone& shoulderBone = bones_[size_t(kLeftShoulder + side)];
    Limb& arm = limbs_[size_t(side)];
    Placement shoulder = Child(chest, shoulderBone.restPosition, shoulderBone.restLocal, scale);
    const Node* target = armTargets[side];
    if (target) {
      const Vec3 joint = Child(shoulder, arm.upper.restPosition, arm.upper.restLocal, scale).p;
      shoulder.r = Limit(Part(FromTo(joint - shoulder.p, target->Position() - shoulder.p), kShoulderShare), kShoulderLimit) * shoulder.r;
    }
    SetWorld(*shoulderBone.node.Get(), chest.r, shoulder.r);
    if (!target) {
      arm.upper.node.Get()->SetLocalRotation(arm.upper.restLocal);
      arm.lower.node.Get()->SetLocalRotation(arm.lower.restLocal);
      arm.end.node.Get()->SetLocalRotation(arm.end.restLocal);
      continue;
    }
    const Vec3 outward = chest.r * Vec3(side == 0 ? -1.0f : 1.0f, 0, 0);
    const Vec3 natural = glm::normalize(outward * 0.3f + chest.r * Vec3(0, -0.8f, -0.5f));
    Vec3 bend = natural;
    if (const Node* goal = bendGoals[side]) {
      const float w = std::clamp(bendWeights[side], 0.0f, 1.0f);
      const Vec3 joint = Child(shoulder, arm.upper.restPosition, arm.upper.restLocal, scale).p;
      const Vec3 towardGoal = goal->Position() - joint;
      if (glm::length(towardGoal) > 1e-5f) bend = glm::normalize(natural * (1.0f - w) + glm::normalize(towardGoal) * w);
    }
    const LimbResult solved = SolveLimb(arm, shoulder, scale, target->Position(), bend);
    SetWorld(*arm.upper.node.Get(), shoulder.r, solved.upper);
    SetWorld(*arm.lower.node.Get(), solved.upper, solved.lower);
    SetWorld(*arm.end.node.Get(), solved.lower, target->Rotation() * arm.end.modelRotation);
  }

  // Legs: the knee goes the way the foot's target faces.
  const Node* legTargets[2] = {leftLegTarget.Get(), rightLegTarget.Get()};
  for (int side = 0; side < 2; ++side) {
    Limb& leg = limbs_[size_t(2 + side)];
    const Node* target = legTargets[side];
    if (!target) {
      leg.upper.node.Get()->SetLocalRotation(leg.upper.restLocal);
      leg.lower.node.Get()->SetLocalRotation(leg.lower.restLocal);
      leg.end.node.Get()->SetLocalRotation(leg.end.restLocal);
      continue;
    }
    const Vec3 bend = glm::normalize(target->Rotation() * Vec3(0, 0, 1) + hips.r * Vec3(0, 0, 0.5f));
    const LimbResult solved = SolveLimb(leg, hips, scale, target->Position(), bend);
    SetWorld(*leg.upper.node.Get(), hips.r, solved.upper);
    SetWorld(*leg.lower.node.Get(), solved.upper, solved.lower);
    SetWorld(*leg.end.node.Get(), solved.lower, target->Rotation() * leg.end.modelRotation);
  }
}

}  // namespace platform
