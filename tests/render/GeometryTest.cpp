// The built-in meshes and the placement of the views, without a GPU.
#include <gtest/gtest.h>

#include "platform/camera/Camera.h"
#include "platform/render/PrimitiveMesh.h"
#include "platform/render/ViewSetup.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"

using namespace platform;
using namespace platform::render;

namespace {

// Checks the primitive meshes through their bounds, normals and indices, and the camera views
// through the rectangles and matrices that ComputeViews returns. The mesh tests need no engine;
// the view tests each get a fresh one with a single camera from the Views fixture. ComputeViews is
// told whether to draw in stereo, whereas StereoViewActive takes no argument and follows the state
// of the StereoDevice, which the last test changes step by step.
struct MeshCase {
  const char* name;
  Vec3 min, max;
};

TEST(PrimitiveMeshes, HaveTheirStandardSizesAndValidTriangles) {
  const MeshCase cases[] = {{"box", Vec3(-0.5f), Vec3(0.5f)},
                            {"Cube", Vec3(-0.5f), Vec3(0.5f)},
                            {"sphere", Vec3(-0.5f), Vec3(0.5f)},
                            {"capsule", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                            {"cylinder", {-0.5f, -1, -0.5f}, {0.5f, 1, 0.5f}},
                            {"plane", {-5, 0, -5}, {5, 0, 5}},
                            {"quad", {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = BuildPrimitiveMesh(c.name);
    ASSERT_TRUE(mesh.has_value());
    ASSERT_FALSE(mesh->indices.empty());
    EXPECT_EQ(mesh->indices.size() % 3, 0u);
    // The bounds start inside out, so the first vertex replaces both corners.
    Vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : mesh->vertices) {
      lo = glm::min(lo, v.position);
      hi = glm::max(hi, v.position);
      EXPECT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
    }
    // ASSERT ends the test at the first index out of range, instead of reporting a failure for
    // each one.
    for (auto i : mesh->indices) ASSERT_LT(i, mesh->vertices.size());
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_NEAR(lo[axis], c.min[axis], 0.02f) << "axis " << axis;
      EXPECT_NEAR(hi[axis], c.max[axis], 0.02f) << "axis " << axis;
    }
  }
}

TEST(PrimitiveMeshes, NormalsPointOutwardAndTheQuadFacesTheCamera) {
  for (const char* name : {"box", "sphere", "capsule"}) {
    auto mesh = BuildPrimitiveMesh(name);
    for (const auto& v : mesh->vertices) {
      // These shapes are convex around the origin, so an outward normal has a positive dot product
      // with its vertex position: a box corner at (0.5, 0.5, 0.5) with normal (1, 0, 0) gives 0.5.
      // Vertices close to the origin are left out because their direction says little.
      if (glm::length(v.position) > 0.1f) {
        EXPECT_GT(glm::dot(v.normal, v.position), 0.0f) << name;
      }
    }
  }
  EXPECT_EQ(BuildPrimitiveMesh("quad")->vertices[0].normal, Vec3(0, 0, -1));
  EXPECT_EQ(BuildPrimitiveMesh("plane")->vertices[0].normal, Vec3(0, 1, 0));
}

TEST(PrimitiveMeshes, UnknownNameHasNoMesh) { EXPECT_FALSE(BuildPrimitiveMesh("teapot").has_value()); }

// The order of the members matters: each reference is initialised from the one above it, and the
// engine has to exist first.
struct Views : ::testing::Test {
  Engine engine;
  Scene& scene = engine.CreateScene("Views");
  Node& node = scene.CreateRoot("Camera");
  Camera& camera = node.AddComponent<Camera>();
};

TEST_F(Views, OneViewFillsTheFramebufferWithoutStereo) {
  node.SetLocalPosition({1, 2, 3});
  auto views = ComputeViews(camera, 1280, 720, false);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].width, 1280);
  EXPECT_EQ(views[0].height, 720);
  EXPECT_EQ(views[0].eye, Vec3(1, 2, 3));
  // Comparing the products checks projection and view together, with the aspect ratio of the whole
  // framebuffer.
  const Mat4 expected = camera.ProjectionMatrix(1280.0f / 720.0f) * camera.ViewMatrix();
  const Mat4 actual = views[0].projection * views[0].view;
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) EXPECT_NEAR(actual[c][r], expected[c][r], 1e-4f);
}

TEST_F(Views, StereoEyesSitSideBySide32MillimetresFromTheCameraAlongItsRight) {
  node.SetLocalPosition({0, 1.6f, 0});
  node.SetLocalRotation(math::Euler(0, 90, 0));  // looking along +X: its right is −Z
  auto views = ComputeViews(camera, 1280, 720, true);
  ASSERT_EQ(views.size(), 2u);
  EXPECT_EQ(views[0].x, 0);
  EXPECT_EQ(views[1].x, 640);
  EXPECT_EQ(views[0].width + views[1].width, 1280);
  EXPECT_NEAR(glm::distance(views[0].eye, Vec3(0, 1.6f, 0.032f)), 0.0f, 1e-5f);
  EXPECT_NEAR(glm::distance(views[1].eye, Vec3(0, 1.6f, -0.032f)), 0.0f, 1e-5f);
  // Each eye projects for its own half: a point straight ahead of an eye lands in its centre.
  for (const View& v : views) {
    // The point lies 5 metres ahead of the eye along +X; after the division by w, x runs from -1
    // to 1 across that eye's half, so 0 is its middle.
    Vec4 clip = v.projection * v.view * Vec4(v.eye + Vec3(5, 0, 0), 1.0f);
    EXPECT_NEAR(clip.x / clip.w, 0.0f, 1e-5f);
    // In a perspective matrix the vertical scale divided by the horizontal one is the aspect
    // ratio, here 640 / 720, about 0.89. The ratio of the whole window, about 1.78, would distort
    // each half.
    EXPECT_NEAR(v.projection[1][1] / v.projection[0][0], 640.0f / 720.0f, 1e-4f);
  }
}

// The right eye keeps its place at x = 640 even though no left view is made. With None the camera
// belongs to neither eye, and its first view spans the full width although stereo is asked for.
TEST_F(Views, CameraThatRendersToOneEyeGetsOnlyThatHalf) {
  camera.stereoTargetEye = StereoTargetEye::Right;
  auto views = ComputeViews(camera, 1280, 720, true);
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(views[0].x, 640);
  camera.stereoTargetEye = StereoTargetEye::None;
  EXPECT_EQ(ComputeViews(camera, 1280, 720, true)[0].width, 1280);
}

TEST_F(Views, StereoViewNeedsCardboardLoadedAndStereoOn) {
  EXPECT_FALSE(StereoViewActive());
  StereoDevice device(engine);
  EXPECT_FALSE(StereoViewActive());
  device.LoadDeviceByName(StereoDevice::kCardboard);
  engine.Step();
  // A loaded device is not enough by itself; the view turns stereo only once SetStereoEnabled is
  // called, and then without another frame.
  EXPECT_FALSE(StereoViewActive());
  device.SetStereoEnabled(true);
  EXPECT_TRUE(StereoViewActive());
  device.LoadDeviceByName("");
  engine.Step();
  // Stereo was not switched off by SetStereoEnabled, so it is the second load that ends the stereo
  // view.
  EXPECT_FALSE(StereoViewActive());
}

}  // namespace
