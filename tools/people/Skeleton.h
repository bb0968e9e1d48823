#pragma once
// The bind pose of a person: named bones at their joints, every bone's frame aligned with the
// person's (+Z forward, +Y up), so that a bone's forward axis is the way its part faces. Arms
// hang in an A-pose, legs straight.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "PersonDescription.h"

namespace people {

struct Bone {
  std::string name;
  int parent = -1;
  /// Joint position in the person's frame, metres.
  glm::vec3 position{0.0f};
};

class Skeleton {
 public:
  std::vector<Bone> bones;

  /// Index of the bone called `name` (it must exist).
  int Index(const std::string& name) const;
  /// Joint position of the bone called `name`.
  glm::vec3 At(const std::string& name) const { return bones[size_t(Index(name))].position; }
};

/// Where the body's landmarks are, derived from the description; shared by every part builder.
struct Proportions {
  float height;
  /// Head: centre, half height (chin to crown), scale relative to an average head.
  glm::vec3 headCentre;
  float headScale;
  /// Unit direction of each arm from shoulder to hand (left arm; the right mirrors x).
  glm::vec3 armDirection;
  float upperArm, forearm, hand;
  float hipJointX;
};

Proportions ComputeProportions(const PersonDescription& d);
Skeleton BuildSkeleton(const PersonDescription& d, const Proportions& p);

/// Mirrors a left-side position to the right side (x negated).
inline glm::vec3 Mirror(glm::vec3 v) { return {-v.x, v.y, v.z}; }

}  // namespace people
