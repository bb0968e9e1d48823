#pragma once
// Jun, one of the shipped people, with his humanoid and full-body solver in a scene of his own,
// built the way a scene load builds a character (added while inactive, then switched on), and
// target nodes for the solver.
#include <gtest/gtest.h>

#include <string>

#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace testing_support {

struct ShippedPersonTest : ::testing::Test {
  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Person");
  platform::Node* jun = nullptr;
  platform::Humanoid* humanoid = nullptr;
  platform::FullBodyIK* ik = nullptr;

  void SetUp() override {
    jun = &scene.CreateRoot("Jun");
    jun->SetActive(false);
    jun->AddComponent<platform::ModelInstance>().model = std::string(VELMORA_SOURCE_DIR) + "/content/people/jun.glb";
    humanoid = &jun->AddComponent<platform::Humanoid>();
    ik = &jun->AddComponent<platform::FullBodyIK>();
    jun->SetActive(true);
    ASSERT_TRUE(ik->Bound());
  }

  /// A root node at `at` turned by `rotation`, living as long as the scene.
  platform::Node& Target(const std::string& name, platform::Vec3 at, platform::Quat rotation = platform::math::Identity()) {
    platform::Node& n = scene.CreateRoot(name);
    n.SetPosition(at);
    n.SetRotation(rotation);
    return n;
  }
};

}  // namespace testing_support
