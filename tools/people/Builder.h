#pragma once
// Builds the two meshes of a person from the description: the body (skin, clothes, hair, face,
// eyelids; with the "Blink" and "MouthOpen" morph targets) and the eyes.
#include "Mesh.h"
#include "PersonDescription.h"
#include "Skeleton.h"

namespace people {

struct Person {
  PersonDescription description;
  Proportions proportions;
  Skeleton skeleton;
  Mesh body;
  Mesh eyes;
};

/// Builds the whole person.
Person BuildPerson(const PersonDescription& description);

// The part builders, in the files named after them.
void AddTorso(Person& person);
void AddNeck(Person& person);
void AddArms(Person& person);
void AddHands(Person& person);
void AddLegs(Person& person);
void AddShoes(Person& person);
void AddHead(Person& person);
void AddEyes(Person& person);
void AddHair(Person& person);

/// Blend of two colours.
inline glm::vec3 Mix(glm::vec3 a, glm::vec3 b, float t) { return a + (b - a) * t; }

}  // namespace people
