/*
 * Aims eye bones through helper nodes. OnFirstFrame settles which bones are used and makes a
 * resting rotation and a "-target" node for each; UpdateEyes, called from the tick that updateTime
 * selects, points the helpers at the target and blends the bones toward them. The lists eyes,
 * restingRotations and targetTransforms run in parallel by index. A helper is made under its eye's
 * parent where there is one, so its local rotation can be given to the bone as it is.
 */
#include "character/EyeLookAt.h"

#include <cmath>

#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

using platform::Node;
using platform::Quat;
using platform::Vec3;
namespace math = platform::math;

VELMORA_REGISTER_ROOT(EyeLookAt) {
  type.Field("eyes", &EyeLookAt::eyes)
      .Field("offset", &EyeLookAt::offset)
      .Field("updateEyes", &EyeLookAt::updateEyes)
      .Field("restingRotationOffset", &EyeLookAt::restingRotationOffset)
      .Field("isHumanoid", &EyeLookAt::isHumanoid)
      .Field("humanoidAnimator", &EyeLookAt::humanoidAnimator)
      .Field("target", &EyeLookAt::target)
      .Field("maxAngleToFollow", &EyeLookAt::maxAngleToFollow)
      .Field("followSpeed", &EyeLookAt::followSpeed)
      .Field("eyeSpread", &EyeLookAt::eyeSpread)
      .EnumField("updateTime", &EyeLookAt::updateTime, {{"Frame", 0}, {"LateFrame", 1}})
      .Field("showGizmos", &EyeLookAt::showGizmos);
}

void EyeLookAt::OnFirstFrame() {
  platform::Humanoid* humanoid = humanoidAnimator.Get();
  // A rig that fails to bind counts as no rig: only listed eyes are used then, and isHumanoid is
  // turned off below.
  if (humanoid && !humanoid->Bind()) humanoid = nullptr;
  // A humanoid's eyes stand in for an empty list.
  if (eyes.empty() && humanoid)
    for (platform::HumanBone bone : {platform::HumanBone::LeftEye, platform::HumanBone::RightEye})
      if (Node* eye = humanoid->Bone(bone)) eyes.emplace_back(eye);
  if (eyes.empty()) {
    platform::Log::Error("Eye refs missing!");
    platform::Destroy(this);
    return;
  }
  if (isHumanoid) {
    if (humanoid) {
      humanoidLeftEye = humanoid->Bone(platform::HumanBone::LeftEye);
      humanoidRightEye = humanoid->Bone(platform::HumanBone::RightEye);
    } else {
      isHumanoid = false;
    }
  }
  restingRotations.clear();
  targetTransforms.clear();
  for (auto& ref : eyes) {
    Node* eye = ref.Get();
    if (!eye) {
      // Placeholders for a missing eye keep the indices in step with eyes; UpdateEyes and
      // TargetInRange skip an empty helper.
      restingRotations.push_back(math::Identity());
      targetTransforms.emplace_back();
      continue;
    }
    // The offset is added to the Euler angles, not composed as a rotation: a start of (0, 10, 0)
    // with an offset of (5, 0, 0) rests at (5, 10, 0).
    restingRotations.push_back(math::Euler(math::ToEuler(eye->LocalRotation()) + restingRotationOffset));
    Node& aim = eye->Parent() ? eye->Parent()->CreateChild(eye->Name() + "-target") : GetNode().CreateChild(eye->Name() + "-target");
    aim.SetLocalPosition(eye->LocalPosition());
    aim.SetLocalRotation(eye->LocalRotation());
    aim.SetLocalScale(eye->LocalScale());
    targetTransforms.emplace_back(&aim);
  }
}

void EyeLookAt::OnFrame() {
  if (updateTime == UpdateTime::Frame) UpdateEyes();
}

void EyeLookAt::OnLateFrame() {
  if (updateTime == UpdateTime::LateFrame) UpdateEyes();
}

// Judges the eyes together: a single helper turned too far from its rest sends them all back to
// rest.
bool EyeLookAt::TargetInRange() const {
  for (size_t i = 0; i < targetTransforms.size(); ++i) {
    const Node* aim = targetTransforms[i].Get();
    if (aim && math::Angle(restingRotations[i], aim->LocalRotation()) > maxAngleToFollow) return false;
  }
  return true;
}

void EyeLookAt::UpdateEyes() {
  // The size check stops the update when eyes has grown or shrunk since OnFirstFrame, as the other
  // lists would no longer match it by index.
  if (!updateEyes || restingRotations.size() != eyes.size()) return;
  const Node* looked = target.Get();
  if (!looked) {
    for (size_t i = 0; i < eyes.size(); ++i)
      if (Node* eye = eyes[i].Get()) eye->SetLocalRotation(math::Lerp(eye->LocalRotation(), restingRotations[i], followSpeed));
    return;
  }
  for (size_t b = 0; b < eyes.size(); ++b) {
    Node* aim = targetTransforms[b].Get();
    Node* eye = eyes[b].Get();
    if (!aim || !eye) continue;
    // Setting the whole rotation anew discards the last update's spread and offset turns, which
    // would otherwise pile up.
    aim->SetRotation(math::LookRotation(looked->Position() - aim->Position()));
    const float d = glm::length(looked->Position() - eye->Position());
    // Half the spread over the distance gives the angle by which each eye turns, in opposite
    // directions: 0.06 m at a distance of 1 m is atan2(0.03, 1), about 1.7 degrees.
    const float a = std::atan2(eyeSpread * 0.5f, d) * math::kRadToDeg;
    if (b == 0) aim->RotateLocal({0, 1, 0}, -a);
    else if (b == 1) aim->RotateLocal({0, 1, 0}, a);
    else platform::Log::Warning("Spread not supported for more than 2 eyes.");
    for (const AxisRotation& o : offset) aim->RotateLocal(o.Axis(), o.angle);
  }
  // Checked once all helpers are aimed, so the limit applies to the final directions, with spread
  // and offsets included.
  const bool inRange = TargetInRange();
  auto goal = [&](size_t i) {
    const Node* aim = targetTransforms[i].Get();
    return inRange && aim ? aim->LocalRotation() : restingRotations[i];
  };
  if (isHumanoid) {
    Node* left = humanoidLeftEye.Get();
    Node* right = humanoidRightEye.Get();
    if (left && eyes.size() > 0 && eyes[0]) left->SetLocalRotation(math::Lerp(eyes[0]->LocalRotation(), goal(0), followSpeed));
    if (right && eyes.size() > 1 && eyes[1]) right->SetLocalRotation(math::Lerp(eyes[1]->LocalRotation(), goal(1), followSpeed));
    return;
  }
  // With a followSpeed of 0.2 and a still goal, a remaining turn of 10 degrees shrinks to about 8
  // after one update and 6.4 after two.
  for (size_t i = 0; i < eyes.size(); ++i)
    if (Node* eye = eyes[i].Get()) eye->SetLocalRotation(math::Lerp(eye->LocalRotation(), goal(i), followSpeed));
}

}  // namespace quillfern::velmora
