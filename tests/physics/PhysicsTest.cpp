// Ray casts against box and sphere colliders, layers and lengths, and trigger-enter events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

using namespace platform;

namespace {

// Journals the trigger enters its node receives.
class TriggerJournal : public Component {
 public:
  std::vector<std::string>* lines = nullptr;

 protected:
  void OnTriggerEnter(Collider& other) override { lines->push_back(GetNode().Name() + "<" + other.GetNode().Name()); }
};

struct PhysicsTest : ::testing::Test {
  Engine engine;
  PhysicsWorld world{engine};
  Scene& scene = engine.CreateScene("Test");
  std::vector<std::string> lines;

  Node& Box(const std::string& name, Vec3 position, int layer = 0) {
    Node& node = scene.CreateRoot(name);
    node.SetPosition(position);
    node.SetLayer(layer);
    node.AddComponent<BoxCollider>();
    return node;
  }
  Node& Sphere(const std::string& name, Vec3 position, float radius) {
    Node& node = scene.CreateRoot(name);
    node.SetPosition(position);
    node.AddComponent<SphereCollider>().radius = radius;
    return node;
  }
  std::string Cast(Vec3 origin, Vec3 direction, float length = Physics::kInfinity,
                   std::uint32_t mask = Physics::kDefaultRaycastLayers) {
    RaycastHit hit;
    if (!Physics::Raycast(origin, direction, length, mask, hit)) return "-";
    return hit.node->Name();
  }
};

}  // namespace

TEST_F(PhysicsTest, RayMeetsTheNearestColliderWithinItsLengthAndLayers) {
  Box("Near", {0, 0, 5}, 3);
  Sphere("Far", {0, 0, 10}, 0.5f);
  Box("Ignored", {0, 0, 2}, Physics::kIgnoreRaycastLayer);
  struct Case {
    Vec3 origin, direction;
    float length;
    std::uint32_t mask;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 1}, Physics::kInfinity, Physics::kDefaultRaycastLayers, "Near"},
      {{0, 0, 0}, {0, 0, 7}, Physics::kInfinity, Physics::kDefaultRaycastLayers, "Near"},  // any length of direction
      {{0, 0, 0}, {0, 0, 1}, 4.4f, Physics::kDefaultRaycastLayers, "-"},                  // too short
      {{0, 0, 0}, {0, 0, 1}, 4.6f, Physics::kDefaultRaycastLayers, "Near"},
      {{0, 0, 0}, {0, 0, 1}, Physics::kInfinity, Physics::kDefaultRaycastLayers & ~(1u << 3), "Far"},  // layer masked out
      {{0, 0, 0}, {0, 0, 1}, Physics::kInfinity, Physics::kAllLayers, "Ignored"},
      {{0, 0, 0}, {0, 0, -1}, Physics::kInfinity, Physics::kAllLayers, "-"},
      {{0, 0, 5}, {0, 0, 1}, Physics::kInfinity, Physics::kDefaultRaycastLayers, "Far"},  // starts inside Near
      {{0, 0, 0}, {0, 0, 0}, Physics::kInfinity, Physics::kAllLayers, "-"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Cast(c.origin, c.direction, c.length, c.mask), c.expected)
        << "from z " << c.origin.z << " length " << c.length << " mask " << std::hex << c.mask;
}

TEST_F(PhysicsTest, HitReportsPointAndDistance) {
  Sphere("Ball", {0, 2, 0}, 0.5f);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {0, 1, 0}, 10, Physics::kAllLayers, hit));
  EXPECT_NEAR(hit.distance, 1.5f, 1e-5f);
  EXPECT_NEAR(hit.point.y, 1.5f, 1e-5f);
}

TEST_F(PhysicsTest, CollidersFollowTheirNodesScaleAndRotation) {
  Node& plank = Box("Plank", {0, 0, 5});
  plank.SetLocalScale({4, 1, 1});
  EXPECT_EQ(Cast({1.8f, 0, 0}, {0, 0, 1}), "Plank");
  plank.SetRotation(math::Euler(0, 90, 0));
  EXPECT_EQ(Cast({1.8f, 0, 0}, {0, 0, 1}), "-");
  Node& ball = Sphere("Ball", {0, 5, 5}, 0.5f);
  ball.SetLocalScale({1, 1, 3});
  EXPECT_EQ(Cast({1.4f, 5, 0}, {0, 0, 1}), "Ball") << "a sphere takes its largest scale";
}

TEST_F(PhysicsTest, DisabledOrInactiveCollidersAreNotHit) {
  Node& box = Box("Box", {0, 0, 5});
  box.GetComponent<BoxCollider>()->SetEnabled(false);
  EXPECT_EQ(Cast({0, 0, 0}, {0, 0, 1}), "-");
  box.GetComponent<BoxCollider>()->SetEnabled(true);
  EXPECT_EQ(Cast({0, 0, 0}, {0, 0, 1}), "Box");
  box.SetActive(false);
  EXPECT_EQ(Cast({0, 0, 0}, {0, 0, 1}), "-");
}

TEST_F(PhysicsTest, TriggerEnterIsReportedOnceToBothSidesPerOverlap) {
  Node& zone = Box("Zone", {0, 0, 0});
  zone.GetComponent<BoxCollider>()->isTrigger = true;
  zone.AddComponent<TriggerJournal>().lines = &lines;
  Node& hand = Sphere("Hand", {0, 5, 0}, 0.2f);
  hand.AddComponent<RigidBody>();
  hand.AddComponent<TriggerJournal>().lines = &lines;
  engine.RunFor(0.1);
  EXPECT_TRUE(lines.empty());
  hand.SetPosition({0, 0.6f, 0});
  engine.RunFor(0.5);
  EXPECT_EQ(lines, (std::vector<std::string>{"Zone<Hand", "Hand<Zone"}));
  EXPECT_EQ(world.OverlapCount(), 1u);
  hand.SetPosition({0, 5, 0});
  engine.RunFor(0.1);
  hand.SetPosition({0, 0, 0});
  engine.RunFor(0.1);
  EXPECT_EQ(lines.size(), 4u) << "leaving and coming back enters again";
}

TEST_F(PhysicsTest, SolidCollidersAndCollidersOfOneNodeDoNotTrigger) {
  Node& a = Box("A", {0, 0, 0});
  a.AddComponent<TriggerJournal>().lines = &lines;
  Node& b = Box("B", {0.5f, 0, 0});
  b.AddComponent<TriggerJournal>().lines = &lines;
  Node& self = Box("Self", {10, 0, 0});
  self.AddComponent<SphereCollider>().isTrigger = true;
  self.AddComponent<TriggerJournal>().lines = &lines;
  engine.RunFor(0.2);
  EXPECT_TRUE(lines.empty());
}

TEST_F(PhysicsTest, DisabledReceiverGetsNoTriggerEnter) {
  Node& zone = Box("Zone", {0, 0, 0});
  zone.GetComponent<BoxCollider>()->isTrigger = true;
  auto& journal = zone.AddComponent<TriggerJournal>();
  journal.lines = &lines;
  journal.SetEnabled(false);
  Sphere("Hand", {0, 0, 0}, 0.2f);
  engine.RunFor(0.1);
  EXPECT_TRUE(lines.empty());
}
