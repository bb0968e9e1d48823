/*
 * Runs the part builders in a fixed order on one Person whose proportions and skeleton are already
 * filled in.
 */
#include "Builder.h"

namespace people {

Person BuildPerson(const PersonDescription& description) {
  Person p;
  p.description = description;
  p.proportions = ComputeProportions(description);
  p.skeleton = BuildSkeleton(description, p.proportions);
  AddTorso(p);
  AddNeck(p);
  AddArms(p);
  AddHands(p);
  AddLegs(p);
  AddShoes(p);
  AddHead(p);
  AddHair(p);
  AddEyes(p);
  for (auto& m : p.body.morphs) {
    // Vertices added after a morph was last sized get zero offsets.
    m.positions.resize(p.body.vertices.size(), glm::vec3(0.0f));
    m.normals.resize(p.body.vertices.size(), glm::vec3(0.0f));
  }
  return p;
}

}  // namespace people
