// glTF models through assimp into the runtime: the shipped people with their skeletons, skins
// and morph targets, and every kind of unusable file leaving its character out with one error.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/graphics/Humanoid.h"
#include "platform/graphics/Model.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {

// Loads the shipped people and checks their data, then builds them as characters in a scene and
// checks how skinning, head hiding and morph weights behave. Damaged files go through the same
// path as good ones: AddCharacter names the file, switching the node on or running frames brings
// the model in, and the log and the node's state show the outcome. The damaged binary files are
// derived from a shipped one, by cutting it short or by editing its JSON with EditGlbJson.
std::string Person(const std::string& name) { return std::string(VELMORA_SOURCE_DIR) + "/content/people/" + name + ".glb"; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A copy of a binary glTF with its JSON changed by `edit` (the header's lengths kept right).
std::string EditGlbJson(const std::string& bytes, const std::function<void(std::string&)>& edit) {
  // Offsets follow the binary glTF header: total length at 8, JSON length at 12, JSON text from
  // 20. The lengths are little-endian and are copied as they stand, so this expects a
  // little-endian host.
  auto u32 = [&](size_t at) { std::uint32_t v; std::memcpy(&v, bytes.data() + at, 4); return v; };
  std::string json = bytes.substr(20, u32(12));
  // The binary chunk with its own header. It can move unchanged, because the JSON addresses its
  // data from the chunk's start.
  const std::string rest = bytes.substr(20 + json.size());
  // The edit may change the length, so the text is then padded with spaces to a multiple of four,
  // as the format requires: 1001 bytes become 1004.
  edit(json);
  while (json.size() % 4) json.push_back(' ');
  std::string out(20, '\0');
  auto put = [&](size_t at, std::uint32_t v) { std::memcpy(out.data() + at, &v, 4); };
  std::memcpy(out.data(), "glTF", 4);
  put(4, 2);
  // The total covers header, JSON and the rest: 100 bytes of JSON and 200 after it give 320.
  put(8, std::uint32_t(20 + json.size() + rest.size()));
  put(12, std::uint32_t(json.size()));
  std::memcpy(out.data() + 16, "JSON", 4);
  return out + json + rest;
}

// Borrowed pointers into the scene, valid only while its engine lives.
struct Character {
  Node* node;
  ModelInstance* model;
  Humanoid* humanoid;
};

// A character root with its model and humanoid, created inactive and then switched on, as a
// scene load does.
Character AddCharacter(Scene& scene, const std::string& name, const std::string& path) {
  Node& node = scene.CreateRoot(name);
  // The path is set after the component is added, so the node stays off until then and the model
  // does not start without its file.
  node.SetActive(false);
  auto& model = node.AddComponent<ModelInstance>();
  model.model = path;
  auto& humanoid = node.AddComponent<Humanoid>();
  node.SetActive(true);
  return {&node, &model, &humanoid};
}

}  // namespace

TEST(Models, ShippedPeopleHaveTheHumanoidSkeletonSkinAndFace) {
  for (const char* name : {"marla", "theo", "jun", "ottilie"}) {
    SCOPED_TRACE(name);
    std::string problem;
    ModelPtr model = LoadModel(Person(name), problem);
    ASSERT_TRUE(model) << problem;
    for (int b = 0; b < int(HumanBone::Count); ++b)
      EXPECT_GE(model->FindNode(Humanoid::BoneName(HumanBone(b))), 0) << Humanoid::BoneName(HumanBone(b));
    ASSERT_EQ(model->meshes.size(), 2u);
    const SkinnedMesh* body = nullptr;
    for (auto& m : model->meshes)
      if (m->name == "Body") body = m.get();
    ASSERT_TRUE(body);
    EXPECT_GE(body->MorphTargetIndex("Blink"), 0);
    EXPECT_GE(body->MorphTargetIndex("MouthOpen"), 0);
    for (auto& mesh : model->meshes) {
      // A vertex's joint number indexes both lists, so they must have the same length.
      ASSERT_EQ(mesh->boneNames.size(), mesh->inverseBindMatrices.size());
      for (const SkinnedVertex& v : mesh->vertices) {
        // Weights that did not add up to 1 would scale the vertex as well as move it.
        ASSERT_NEAR(v.weights.x + v.weights.y + v.weights.z + v.weights.w, 1.0f, 1e-4f);
        for (auto j : v.joints) ASSERT_LT(j, mesh->boneNames.size());
      }
      ASSERT_EQ(mesh->indices.size() % 3, 0u);
    }
    // The runtime's frame: the person faces +Z (the nose is in front of the eyes) and their
    // left hand is on the -X side.
    const auto& nodes = model->nodes;
    // Walks from the bone up to the root, applying each node's rotation and then its position.
    // With no rotation, a bone at height 0.5 under a parent at height 1 comes out at 1.5. A
    // negative parent ends the walk.
    auto world = [&](const std::string& bone) {
      Vec3 p(0.0f);
      for (int i = model->FindNode(bone); i >= 0; i = nodes[size_t(i)].parent) p = nodes[size_t(i)].position + nodes[size_t(i)].rotation * p;
      return p;
    };
    EXPECT_LT(world("LeftHand").x, -0.1f);
    EXPECT_GT(world("RightHand").x, 0.1f);
    // Starts well behind the face, so the check below also fails if no vertex lies in the narrow
    // strip at eye height around the middle.
    float front = -1.0f;
    for (const SkinnedVertex& v : body->vertices)
      if (std::abs(v.position.y - world("LeftEye").y) < 0.06f && std::abs(v.position.x) < 0.01f) front = std::max(front, v.position.z);
    EXPECT_GT(front, world("LeftEye").z + 0.01f);
  }
}

TEST(Models, BuiltModelStartsInThePoseItWasModelledIn) {
  Engine engine;
  Scene& scene = engine.CreateScene("Models");
  Character marla = AddCharacter(scene, "Marla", Person("marla"));
  // Away from the origin, so that the comparison below also shows the character's own placement
  // reaching the joints.
  marla.node->SetLocalPosition({1, 0, 2});
  // No frame has run yet, so the humanoid is bound by hand before its bones are asked for.
  ASSERT_TRUE(marla.humanoid->Bind());
  std::vector<SkinnedMeshRenderer*> meshes;
  marla.node->GetComponentsInChildren(meshes);
  ASSERT_EQ(meshes.size(), 2u);
  std::vector<Mat4> joints;
  for (SkinnedMeshRenderer* mesh : meshes) {
    mesh->JointMatrices(joints);
    ASSERT_EQ(joints.size(), mesh->sharedMesh->boneNames.size());
    // Every bone takes the mesh where the character stands: bind pose times its inverse.
    for (const Mat4& m : joints)
      for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) EXPECT_NEAR(m[c][r], marla.node->LocalToWorld()[c][r], 1e-4f);
  }
  // Hiding the head collapses every vertex the head and the bones below it move onto the head.
  SkinnedMeshRenderer& body = meshes[0]->sharedMesh->name == "Body" ? *meshes[0] : *meshes[1];
  Node* head = marla.humanoid->Bone(HumanBone::Head);
  marla.humanoid->SetHeadHidden(true);
  for (SkinnedMeshRenderer* mesh : meshes) EXPECT_EQ(mesh->hiddenBone.Get(), head);
  // The matrices have to be fetched again, since those above were computed with the head showing.
  body.JointMatrices(joints);
  for (size_t i = 0; i < joints.size(); ++i) {
    Node* bone = body.bones[i].Get();
    // One arbitrary point is enough to tell: a collapsed matrix sends it to its bone's position,
    // while the others must leave it more than 0.01 away.
    const Vec3 moved = Vec3(joints[i] * Vec4(0.3f, 1.2f, -0.4f, 1.0f));
    if (bone->IsDescendantOf(head)) EXPECT_NEAR(glm::length(moved - bone->Position()), 0.0f, 1e-4f);
    else EXPECT_GT(glm::length(moved - bone->Position()), 0.01f);
  }
  marla.humanoid->SetHeadHidden(false);
  for (SkinnedMeshRenderer* mesh : meshes) EXPECT_EQ(mesh->hiddenBone.Get(), nullptr);
  // Morph weights are 0–100; unknown indices change nothing.
  const int blink = body.GetBlendShapeIndex("Blink");
  // 140 is cut to 100. Index 99 is beyond the morph targets, so writing to it is ignored and
  // reading it gives 0.
  body.SetBlendShapeWeight(blink, 140.0f);
  body.SetBlendShapeWeight(99, 50.0f);
  EXPECT_EQ(body.GetBlendShapeWeight(blink), 100.0f);
  EXPECT_EQ(body.GetBlendShapeWeight(99), 0.0f);
}

TEST(Models, UnusableModelLeavesItsCharacterOutWithOneErrorNamingTheFile) {
  testing_support::TempFolder folder;
  const std::string good = ReadAll(Person("jun"));
  struct Case {
    const char* file;
    std::string bytes;  // empty: the file is not written
    const char* problem;
  };
  // `problem` is the part of the error text that tells the cases apart. "picture.glb" is padded to
  // 72 bytes, so it fails for its content and not for its length. In "no-eye.glb" the 9 characters
  // replaced are the name with its quotes, which keeps the match to the whole name.
  const Case cases[] = {
      {"missing.glb", "", "does not exist"},
      {"truncated.glb", good.substr(0, good.size() / 2), "is truncated"},
      {"header-only.glb", good.substr(0, 8), "is truncated"},
      {"picture.glb", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(64, 'x'), "is not glTF 2.0"},
      {"notes.gltf", "{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [", "is not glTF 2.0"},
      {"old.gltf", "{\"asset\": {\"version\": \"1.0\"}}", "is not glTF 2.0"},
      {"model.obj", "v 0 0 0\n", "is not glTF 2.0"},
      {"no-eye.glb", EditGlbJson(good, [](std::string& j) { j.replace(j.find("\"LeftEye\""), 9, "\"EyeLeft\""); }),
       "lacks the humanoid bones LeftEye"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = folder.Path() + "/" + c.file;
    if (!c.bytes.empty()) std::ofstream(path, std::ios::binary) << c.bytes;
    // A new capture for each case, so that the count below holds this file's errors alone.
    LogCapture log;
    Engine engine;
    Scene& scene = engine.CreateScene("Models");
    Character broken = AddCharacter(scene, "Marla", path);
    // A good character beside the broken one shows that the failure stays with its own character.
    Character fine = AddCharacter(scene, "Theo", Person("theo"));
    // The second frame would reveal an error that is logged again on every frame.
    engine.RunFrames(2);
    int errors = 0;
    for (const LogLine& line : log.Lines())
      if (line.level == LogLevel::Error) {
        ++errors;
        EXPECT_NE(line.text.find(path), std::string::npos) << line.text;
        EXPECT_NE(line.text.find(c.problem), std::string::npos) << line.text;
        EXPECT_NE(line.text.find("Marla is left out"), std::string::npos) << line.text;
      }
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(broken.node->ActiveInHierarchy());
    // Asking a left-out character for a bone gives null.
    EXPECT_EQ(broken.humanoid->Bone(HumanBone::Head), nullptr);
    EXPECT_TRUE(fine.node->ActiveInHierarchy());
    EXPECT_NE(fine.humanoid->Bone(HumanBone::Head), nullptr);
  }
}
