/*
 * Turns a person's description into landmark measurements, then into the list of named bones for
 * the bind pose. ComputeProportions has to run first, because BuildSkeleton takes the head, arm
 * and hip measurements from its result. Joint heights follow the body height, and bones refer to
 * their parents by index in the list.
 */
#include "Skeleton.h"

#include "HeadShape.h"

#include <cmath>
#include <stdexcept>

namespace people {

// Linear search where the first match wins; a missing name throws, so callers never get a -1 to
// check for.
int Skeleton::Index(const std::string& name) const {
  for (size_t i = 0; i < bones.size(); ++i)
    if (bones[i].name == name) return int(i);
  throw std::logic_error("no bone " + name);
}

Proportions ComputeProportions(const PersonDescription& d) {
  Proportions p;
  const float h = d.height;
  p.height = h;
  // An average adult head is about 0.23 m from chin to crown; heads grow more slowly than bodies.
  p.headScale = 0.92f + 0.08f * (h / 1.70f) + 0.06f * (d.faceWidth - 0.5f);
  // With height 1.70 and face width 0.5 the scale is 1.0 and the centre lies at 1.70 - 0.118 =
  // 1.582.
  p.headCentre = {0.0f, h - 0.118f * p.headScale, 0.012f};
  const float angle = glm::radians(72.0f);  // arms below the horizontal
  // Unit length matters: BuildSkeleton multiplies this by the segment lengths to place elbow and
  // wrist.
  p.armDirection = glm::normalize(glm::vec3(-std::cos(angle), -std::sin(angle), 0.04f));
  p.upperArm = 0.174f * h;
  p.forearm = 0.150f * h;
  p.hand = 0.106f * h;
  p.hipJointX = d.hipWidth * 0.25f;
  return p;
}

Skeleton BuildSkeleton(const PersonDescription& d, const Proportions& p) {
  Skeleton s;
  const float h = d.height;
  // The parent is looked up among the bones already added, so parents must come before their
  // children or Index throws. An empty parent gives -1, the root.
  auto add = [&](const std::string& name, const std::string& parent, glm::vec3 at) {
    s.bones.push_back({name, parent.empty() ? -1 : s.Index(parent), at});
  };
  add("Root", "", {0, 0, 0});
  add("Hips", "Root", {0, 0.520f * h, 0.0f});
  add("Spine", "Hips", {0, 0.600f * h, -0.010f});
  add("Chest", "Spine", {0, 0.700f * h, -0.015f});
  add("Neck", "Chest", {0, 0.822f * h, -0.030f});
  add("Head", "Neck", {0, p.headCentre.y - 0.062f * p.headScale, -0.012f});
  const glm::vec3 c = p.headCentre;
  const float s_ = p.headScale;
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    // Positions are written for the left side, at negative x, and mirrored for the right.
    auto place = [&](glm::vec3 v) { return side == 0 ? v : Mirror(v); };
    const glm::vec3 eye = c + s_ * glm::vec3(-kEyeX, kEyeY, kEyeDepth);
    add(name + "Eye", "Head", place(eye));
    add(name + "UpperEyelid", "Head", place(eye));
  }
  add("Jaw", "Head", c + s_ * glm::vec3(0.0f, -0.040f, -0.012f));
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    auto place = [&](glm::vec3 v) { return side == 0 ? v : Mirror(v); };
    // The joint sits 5 cm inside half the shoulder width: a width of 0.40 gives x = -0.15.
    const glm::vec3 shoulder(-(d.shoulderWidth * 0.5f - 0.05f), 0.800f * h, -0.022f);
    const glm::vec3 elbow = shoulder + p.armDirection * p.upperArm;
    const glm::vec3 wrist = elbow + p.armDirection * p.forearm;
    add(name + "Shoulder", "Chest", place({-0.025f, 0.795f * h, -0.02f}));
    add(name + "UpperArm", name + "Shoulder", place(shoulder));
    add(name + "LowerArm", name + "UpperArm", place(elbow));
    add(name + "Hand", name + "LowerArm", place(wrist));
  }
  for (int side = 0; side < 2; ++side) {
    const std::string name = side == 0 ? "Left" : "Right";
    auto place = [&](glm::vec3 v) { return side == 0 ? v : Mirror(v); };
    add(name + "UpperLeg", "Hips", place({-p.hipJointX, 0.497f * h, 0.0f}));
    add(name + "LowerLeg", name + "UpperLeg", place({-p.hipJointX * 0.92f, 0.285f * h, 0.008f}));
    add(name + "Foot", name + "LowerLeg", place({-p.hipJointX * 0.86f, 0.046f * h, -0.018f}));
    add(name + "Toes", name + "Foot", place({-p.hipJointX * 0.84f, 0.012f * h, 0.115f * h / 1.7f}));
  }
  return s;
}

}  // namespace people
