// Leaving out what no eye can see: spheres against a real camera's view volume, how far a
// placement can stretch them, and the bounds of a shipped person as the bones and morph targets
// pose them, which must hold every vertex however the body is bent.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/graphics/ViewVolume.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/ShippedPerson.h"
#include "support/SilentPainter.h"

using namespace platform;

namespace {

constexpr float kAspect = 16.0f / 9.0f;

// A camera at `at` looking at `toward`; its view-projection as the renderer builds it.
struct Eye {
  Node* node;
  Camera* camera;
  Mat4 ViewProjection() const { return camera->ProjectionMatrix(kAspect) * camera->ViewMatrix(); }
  void Aim(Vec3 at, Vec3 toward) {
    node->SetPosition(at);
    node->SetRotation(math::LookRotation(toward - at));
  }
};

Eye AddEye(Scene& scene, float fieldOfView = 60.0f) {
  Node& node = scene.CreateRoot("Eye");
  auto& camera = node.AddComponent<Camera>();
  camera.fieldOfView = fieldOfView;
  return {&node, &camera};
}

TEST(ViewVolume, ASphereIsInViewUnlessWhollyBeyondOnePlane) {
  Engine engine;
  Scene& scene = engine.CreateScene("Volume");
  const Eye eye = AddEye(scene);  // at the origin looking along +Z, 60° tall, 16:9
  const float halfWidth = std::tan(glm::radians(30.0f)) * kAspect;  // at 1 m ahead
  struct Case {
    const char* what;
    Sphere sphere;
    bool inView;
  };
  const Case cases[] = {
      {"straight ahead", {{0, 0, 3}, 0.1f}, true},
      {"behind the eye", {{0, 0, -3}, 0.1f}, false},
      {"behind, but reaching past the eye", {{0, 0, -3}, 3.2f}, true},
      {"beyond the left edge", {{-4 * halfWidth - 0.2f, 0, 4}, 0.1f}, false},
      {"across the left edge", {{-4 * halfWidth - 0.05f, 0, 4}, 0.1f}, true},
      {"above the top edge", {{0, 4 * std::tan(glm::radians(30.0f)) + 0.2f, 4}, 0.1f}, false},
      {"nearer than the near plane", {{0, 0, 0.01f}, 0.01f}, false},
      {"beyond the far plane", {{0, 0, 1001}, 0.5f}, false},
      {"across the far plane", {{0, 0, 1000.2f}, 0.5f}, true},
      {"holding nothing", {{0, 0, 3}, -1.0f}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(SphereInView(eye.ViewProjection(), c.sphere), c.inView) << c.what;
}

TEST(ViewVolume, LargestStretchIsNeverShortOfWhatThePlacementDoes) {
  // A parent scaled unevenly with a turned child shears the child's frame.
  const Mat4 sheared = math::TRS(Vec3(0), math::Identity(), {3, 1, 0.5f}) * math::TRS(Vec3(1), math::Euler(30, 40, 0), Vec3(1));
  struct Case {
    const char* what;
    Mat4 transform;
    bool exact;
  };
  const Case cases[] = {
      {"unmoved", Mat4(1.0f), true},
      {"turned and scaled by two", math::TRS({4, 5, 6}, math::Euler(10, 70, -20), Vec3(2)), true},
      {"turned and scaled unevenly", math::TRS(Vec3(0), math::Euler(45, 0, 30), {0.5f, 3, 1}), true},
      {"sheared", sheared, false},
  };
  for (const Case& c : cases) {
    float largest = 0.0f;
    const int n = 4000;
    for (int i = 0; i < n; ++i) {  // directions spread evenly over the sphere
      const float y = 1.0f - 2.0f * (float(i) + 0.5f) / float(n), r = std::sqrt(1.0f - y * y);
      const float turn = float(i) * 2.39996323f;
      largest = std::max(largest, glm::length(Vec3(c.transform * Vec4(r * std::cos(turn), y, r * std::sin(turn), 0))));
    }
    const float bound = LargestStretch(c.transform);
    EXPECT_GE(bound, largest - 1e-5f) << c.what;
    if (c.exact) {
      EXPECT_NEAR(bound, largest, 1e-2f * largest) << c.what;
    }
  }
}

TEST(ViewVolume, EnclosingSphereHoldsEachSphereAndSkipsEmptyOnes) {
  const std::vector<Sphere> spheres = {{{0, 0, 0}, 0.5f}, {{3, 0, 0}, 0.2f}, {{100, 100, 100}, -1.0f}, {{1, 2, 0}, 0.0f}};
  const Sphere all = Enclosing(spheres);
  for (const Sphere& s : spheres)
    if (s.radius >= 0.0f) {
      EXPECT_LE(glm::length(s.centre - all.centre) + s.radius, all.radius + 1e-5f);
    }
  EXPECT_LT(all.radius, 3.0f);  // the empty one far away is not held
  EXPECT_LT(Enclosing({{{1, 1, 1}, -1.0f}}).radius, 0.0f);
  EXPECT_LT(Enclosing({}).radius, 0.0f);
}

// Jun and the meshes his model built, posed by his solver.
struct PosedPerson : testing_support::ShippedPersonTest {
  std::vector<SkinnedMeshRenderer*> meshes;

  void SetUp() override {
    ShippedPersonTest::SetUp();
    if (HasFatalFailure()) return;
    jun->GetComponentsInChildren(meshes);
    ASSERT_FALSE(meshes.empty());
  }

  // Where the drawing puts every vertex of `mesh` now, the way the vertex shader does.
  static std::vector<Vec3> Posed(const SkinnedMeshRenderer& mesh) {
    const SkinnedMesh& data = *mesh.sharedMesh;
    std::vector<Vec3> at;
    for (const SkinnedVertex& v : data.vertices) at.push_back(v.position);
    for (size_t t = 0; t < data.morphTargets.size(); ++t) {
      const MorphTarget& target = data.morphTargets[t];
      for (size_t k = 0; k < target.vertices.size(); ++k)
        at[target.vertices[k]] += target.positionOffsets[k] * (mesh.GetBlendShapeWeight(int(t)) / 100.0f);
    }
    std::vector<Mat4> joints;
    mesh.JointMatrices(joints);
    for (size_t i = 0; i < at.size(); ++i) {
      const SkinnedVertex& v = data.vertices[i];
      Mat4 skin(0.0f);
      for (int k = 0; k < 4; ++k) skin += joints[v.joints[size_t(k)]] * v.weights[k];
      at[i] = Vec3(skin * Vec4(at[i], 1.0f));
    }
    return at;
  }

  // The opaque items `mesh` adds to a view through `eye`.
  static int ItemsIn(const SkinnedMeshRenderer& mesh, const Eye& eye) {
    testing_support::SilentPainter painter;
    DrawList list;
    mesh.Collect({eye.camera, eye.ViewProjection(), eye.node->Position(), true}, painter, list);
    return int(list.Count(DrawPass::Opaque));
  }
};

TEST_F(PosedPerson, BoundsHoldEveryVertexInEveryPose) {
  struct Pose {
    const char* what;
    std::function<void()> apply;
  };
  Node& seat = Target("Seat", {0.0f, 0.5f, 0.0f});
  Node& leftFoot = Target("Left foot", {-0.12f, 0.08f, 0.5f});
  Node& rightFoot = Target("Right foot", {0.12f, 0.08f, 0.5f});
  Node& reach = Target("Reach", {-0.9f, 1.4f, 0.1f});
  Node& up = Target("Up", {0.2f, 2.1f, 0.1f});
  const Pose poses[] = {
      {"as modelled", [] {}},
      {"seated with the feet forward", [&] {
         ik->pelvisTarget = &seat;
         ik->leftLegTarget = &leftFoot;
         ik->rightLegTarget = &rightFoot;
       }},
      {"reaching out to the side and up", [&] {
         ik->leftArmTarget = &reach;
         ik->rightArmTarget = &up;
       }},
      {"moved, turned and scaled, eyes shut and mouth open", [&] {
         jun->SetPosition({4, 0, -2});
         jun->SetRotation(math::Euler(0, 135, 0));
         jun->SetLocalScale(Vec3(1.1f));
         for (SkinnedMeshRenderer* mesh : meshes)
           for (int t = 0; t < mesh->BlendShapeCount(); ++t) mesh->SetBlendShapeWeight(t, 100.0f);
       }},
      {"with the head hidden", [&] { humanoid->SetHeadHidden(true); }},
  };
  for (const Pose& pose : poses) {  // each pose adds to the ones before it
    SCOPED_TRACE(pose.what);
    pose.apply();
    engine.Step();
    for (const SkinnedMeshRenderer* mesh : meshes) {
      SCOPED_TRACE(mesh->sharedMesh->name);
      const auto bounds = mesh->WorldBounds();
      ASSERT_TRUE(bounds);
      float outside = 0.0f;
      for (const Vec3& p : Posed(*mesh)) outside = std::max(outside, glm::length(p - bounds->centre) - bounds->radius);
      EXPECT_LE(outside, 1e-4f);
    }
  }
}

TEST_F(PosedPerson, AMeshIsLeftOutOnlyWhenNoEyeCanSeeAnyOfIt) {
  // The right hand raised above the head, seen from the side through a narrow view that holds
  // the hand and nothing of the body as it was modelled.
  Node& up = Target("Up", {0.25f, 2.0f, 0.05f});
  ik->rightArmTarget = &up;
  engine.Step();
  Eye eye = AddEye(scene, 4.0f);
  const Vec3 hand = humanoid->Bone(HumanBone::RightHand)->Position();
  eye.Aim(hand + Vec3(2.0f, 0.05f, 0.0f), hand + Vec3(0, 0.05f, 0));
  SkinnedMeshRenderer* body = nullptr;
  for (SkinnedMeshRenderer* mesh : meshes)
    if (mesh->sharedMesh->name == "Body") body = mesh;
  ASSERT_TRUE(body);
  // Some of the body is truly in this view, and the view is narrow enough that the standing
  // body's vertices are not.
  auto seen = [&](const std::vector<Vec3>& points) {
    int count = 0;
    for (const Vec3& p : points) count += SphereInView(eye.ViewProjection(), {p, 0.0f});
    return count;
  };
  ASSERT_GT(seen(Posed(*body)), 0);
  ik->SetEnabled(false);
  humanoid->Bone(HumanBone::RightUpperArm)->SetLocalRotation(math::Identity());
  humanoid->Bone(HumanBone::RightLowerArm)->SetLocalRotation(math::Identity());
  humanoid->Bone(HumanBone::RightShoulder)->SetLocalRotation(math::Identity());
  ASSERT_EQ(seen(Posed(*body)), 0);
  ik->SetEnabled(true);
  engine.Step();
  EXPECT_EQ(ItemsIn(*body, eye), 1);
  // Turned away from the person, the eye is given nothing to draw.
  eye.Aim(hand + Vec3(2.0f, 0.05f, 0.0f), hand + Vec3(4.0f, 0.05f, 0.0f));
  for (const SkinnedMeshRenderer* mesh : meshes) EXPECT_EQ(ItemsIn(*mesh, eye), 0) << mesh->sharedMesh->name;
}

}  // namespace
