// glTF 2.0 through assimp, checked first for what assimp reports poorly (a truncated binary, a
// file that is not glTF at all), then converted into the runtime's frame.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>

#include "platform/content/Content.h"
#include "platform/graphics/Model.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Runs during static initialisation for its side effect: it registers LoadModel as the content
// loader for Model. Dropping const is valid because LoadModel creates the object as a non-const
// Model.
[[maybe_unused]] const bool registered = [] {
  Content::RegisterLoader(typeid(Model), [](const std::string& path, std::string& error) -> std::shared_ptr<void> {
    return std::const_pointer_cast<Model>(LoadModel(path, error));
  });
  return true;
}();

// Reads a little-endian number byte by byte, whatever the host's byte order: 02 00 00 00 gives 2.
// The top byte is widened to unsigned first, so its high bit is not shifted into an int's sign.
std::uint32_t ReadU32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }

// What is wrong with a binary glTF's container, or "" when it is whole.
std::string CheckGlb(const fs::path& path) {
  const auto size = fs::file_size(path);
  std::ifstream in(path, std::ios::binary);
  unsigned char header[20] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const auto got = size_t(in.gcount());
  // `got` is tested before each group of header fields is used, because a short file leaves the
  // rest of the buffer zero.
  if (got < 4 || std::memcmp(header, "glTF", 4) != 0) return "is not glTF 2.0: it does not start with the binary glTF header";
  if (got < 12) return "is truncated: it ends inside the binary glTF header (" + std::to_string(size) + " bytes)";
  if (ReadU32(header + 4) != 2) return "is not glTF 2.0: its header says version " + std::to_string(ReadU32(header + 4));
  const std::uint32_t length = ReadU32(header + 8);
  if (length > size)
    return "is truncated: its header gives " + std::to_string(length) + " bytes, the file has " + std::to_string(size);
  // The 12-byte file header and the 8-byte chunk header come before the JSON. With a length of 100
  // and a JSON chunk of 90, 20 + 90 = 110 runs past the end. The sum is 64-bit so that a huge
  // chunk length cannot wrap around and pass.
  if (got < 20 || 20 + std::uint64_t(ReadU32(header + 12)) > length)
    return "is truncated: it ends inside its JSON chunk";
  return "";
}

// What is wrong with a JSON glTF, or "" when it reads as a glTF 2.0 asset whose buffers exist.
std::string CheckGltf(const fs::path& path) {
  std::ifstream in(path);
  // With exceptions turned off, a parse error yields a discarded value instead of throwing.
  const auto json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) return "is not glTF 2.0: it is not valid JSON (is it truncated?)";
  const auto* asset = json.is_object() && json.contains("asset") ? &json["asset"] : nullptr;
  // rfind at position 0 is a prefix test: "2.0" passes, "1.0" and "20" do not.
  if (!asset || !asset->contains("version") || !(*asset)["version"].is_string() ||
      (*asset)["version"].get<std::string>().rfind("2.", 0) != 0)
    return "is not glTF 2.0: it has no \"asset\" with a version 2.x";
  if (json.contains("buffers") && json["buffers"].is_array())
    for (const auto& buffer : json["buffers"])
      if (buffer.contains("uri") && buffer["uri"].is_string()) {
        const std::string uri = buffer["uri"].get<std::string>();
        // A "data:" URI holds the buffer inside the JSON, so there is no file to look for; other
        // names are taken relative to the .gltf file's folder.
        if (uri.rfind("data:", 0) != 0 && !fs::exists(path.parent_path() / uri))
          return "is missing its buffer file " + uri;
      }
  return "";
}

// glTF is right-handed; the runtime is left-handed. Mirroring x keeps a model's front at +Z.
Vec3 Mirror(const aiVector3D& v) { return {-v.x, v.y, v.z}; }

// Does for a whole transform what Mirror does for a point: mirror x, apply the original matrix,
// mirror back. A translation of (1, 2, 3) becomes (-1, 2, 3).
Mat4 MirrorMatrix(const aiMatrix4x4& m) {
  Mat4 out;
  // Assimp indexes by row first, glm by column first, hence the swapped subscripts.
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) out[col][row] = m[row][col];
  const Mat4 flip = glm::scale(Mat4(1.0f), Vec3(-1, 1, 1));
  return flip * out * flip;
}

// Keeps the four largest influences of a vertex and scales them to sum to 1.
void AddInfluence(SkinnedVertex& v, std::uint16_t joint, float weight, int& used) {
  // `used` counts the slots this vertex has filled, and the caller keeps one such count per
  // vertex.
  if (used < 4) {
    v.joints[size_t(used)] = joint;
    v.weights[used] = weight;
    ++used;
    return;
  }
  // All four slots are taken, so the new weight must beat the smallest. With 0.4, 0.3, 0.1 and
  // 0.05 held, 0.15 replaces 0.05; the sum is then 0.95, which ConvertMesh scales to 1 once every
  // bone is in.
  int smallest = 0;
  for (int i = 1; i < 4; ++i)
    if (v.weights[i] < v.weights[smallest]) smallest = i;
  if (weight > v.weights[smallest]) {
    v.joints[size_t(smallest)] = joint;
    v.weights[smallest] = weight;
  }
}

// Copies one assimp mesh into the runtime's frame, keeping nothing that points into the scene.
// Vertices come first, because the weights and morph offsets build on them.
std::shared_ptr<SkinnedMesh> ConvertMesh(const aiScene& scene, const aiMesh& in) {
  auto mesh = std::make_shared<SkinnedMesh>();
  mesh->name = in.mName.C_Str();
  mesh->vertices.resize(in.mNumVertices);
  for (unsigned i = 0; i < in.mNumVertices; ++i) {
    SkinnedVertex& v = mesh->vertices[i];
    v.position = Mirror(in.mVertices[i]);
    if (in.HasNormals()) v.normal = Mirror(in.mNormals[i]);
    if (in.HasVertexColors(0)) v.color = {in.mColors[0][i].r, in.mColors[0][i].g, in.mColors[0][i].b};
    v.weights = Vec4(0.0f);
  }
  for (unsigned f = 0; f < in.mNumFaces; ++f) {
    const aiFace& face = in.mFaces[f];
    if (face.mNumIndices != 3) continue;  // points and lines are not drawn
    // Mirroring turned the winding around; two corners swap to turn it back.
    mesh->indices.insert(mesh->indices.end(), {face.mIndices[0], face.mIndices[2], face.mIndices[1]});
  }
  std::vector<int> used(in.mNumVertices, 0);
  for (unsigned b = 0; b < in.mNumBones; ++b) {
    const aiBone& bone = *in.mBones[b];
    // Names and matrices grow together, so the bone index `b` stored as a vertex's joint addresses
    // both lists.
    mesh->boneNames.push_back(bone.mName.C_Str());
    mesh->inverseBindMatrices.push_back(MirrorMatrix(bone.mOffsetMatrix));
    for (unsigned w = 0; w < bone.mNumWeights; ++w) {
      const aiVertexWeight& vw = bone.mWeights[w];
      if (vw.mVertexId < in.mNumVertices && vw.mWeight > 0.0f)
        AddInfluence(mesh->vertices[vw.mVertexId], std::uint16_t(b), vw.mWeight, used[vw.mVertexId]);
    }
  }
  for (SkinnedVertex& v : mesh->vertices) {
    const float sum = v.weights.x + v.weights.y + v.weights.z + v.weights.w;
    // A vertex without weights, as in an unskinned mesh, gets full weight in its first slot
    // instead of a division by zero.
    v.weights = sum > 0.0f ? v.weights / sum : Vec4(1, 0, 0, 0);
  }
  for (unsigned a = 0; a < in.mNumAnimMeshes; ++a) {
    const aiAnimMesh& anim = *in.mAnimMeshes[a];
    MorphTarget target;
    target.name = anim.mName.length ? anim.mName.C_Str() : "Morph" + std::to_string(a);
    if (!anim.HasPositions() || anim.mNumVertices != in.mNumVertices) continue;
    for (unsigned i = 0; i < in.mNumVertices; ++i) {
      // Assimp gives a morph target's full positions and the renderer's data holds offsets, so the
      // base vertex, already mirrored, is subtracted.
      const Vec3 offset = Mirror(anim.mVertices[i]) - mesh->vertices[i].position;
      const Vec3 normal = anim.HasNormals() && in.HasNormals() ? Mirror(anim.mNormals[i]) - mesh->vertices[i].normal : Vec3(0.0f);
      // Just the vertices that change are stored. The limits are squared lengths: 1e-14 means a
      // move of 1e-7, so a vertex moved by 0.001 (squared 1e-6) is kept. The three lists must stay
      // the same length.
      if (glm::dot(offset, offset) < 1e-14f && glm::dot(normal, normal) < 1e-10f) continue;
      target.vertices.push_back(i);
      target.positionOffsets.push_back(offset);
      target.normalOffsets.push_back(normal);
    }
    mesh->morphTargets.push_back(std::move(target));
  }
  if (in.mMaterialIndex < scene.mNumMaterials) {
    const aiMaterial& material = *scene.mMaterials[in.mMaterialIndex];
    aiColor4D color(1, 1, 1, 1);
    // The diffuse colour is asked for only when there is no base colour; with neither, the mesh
    // keeps its default.
    if (material.Get(AI_MATKEY_BASE_COLOR, color) == AI_SUCCESS || material.Get(AI_MATKEY_COLOR_DIFFUSE, color) == AI_SUCCESS)
      mesh->baseColor = {color.r, color.g, color.b};
    float roughness = 0.8f;
    if (material.Get(AI_MATKEY_ROUGHNESS_FACTOR, roughness) == AI_SUCCESS) mesh->roughness = std::clamp(roughness, 0.0f, 1.0f);
  }
  return mesh;
}

// Appends a node before its children, so a parent's index is always lower than its child's;
// ModelInstance::Build depends on this.
void AddNodes(const aiNode& in, int parent, Model& model) {
  ModelNode node;
  node.name = in.mName.C_Str();
  node.parent = parent;
  aiVector3D scale, position;
  aiQuaternion rotation;
  in.mTransformation.Decompose(scale, rotation, position);
  node.position = Mirror(position);
  // Mirroring x keeps a turn about x and reverses turns about y and z: 90 degrees about y becomes
  // -90.
  node.rotation = glm::normalize(Quat(rotation.w, rotation.x, -rotation.y, -rotation.z));
  node.scale = {scale.x, scale.y, scale.z};
  // The scene's mesh indices stay valid because LoadModel converts the meshes one for one, in the
  // same order.
  for (unsigned m = 0; m < in.mNumMeshes; ++m) node.meshes.push_back(int(in.mMeshes[m]));
  model.nodes.push_back(node);
  // Children get an index, not a reference, since their own additions may reallocate the vector.
  const int self = int(model.nodes.size() - 1);
  for (unsigned c = 0; c < in.mNumChildren; ++c) AddNodes(*in.mChildren[c], self, model);
}

}  // namespace

// Where several nodes share a name, the first in AddNodes' depth-first order wins, for bones too.
int Model::FindNode(const std::string& name) const {
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].name == name) return int(i);
  return -1;
}

// Checks the file itself first, for clearer messages, then lets assimp read it and converts nodes
// before meshes, so that bone names can be looked up among the nodes. One unusable mesh refuses
// the whole model.
ModelPtr LoadModel(const std::string& absolutePath, std::string& problem) {
  const fs::path path(absolutePath);
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) {
    problem = "does not exist";
    return nullptr;
  }
  const std::string extension = path.extension().string();
  if (extension == ".glb") problem = CheckGlb(path);
  else if (extension == ".gltf") problem = CheckGltf(path);
  else problem = "is not glTF 2.0: expected a .glb or .gltf file";
  if (!problem.empty()) return nullptr;

  Assimp::Importer importer;
  // Four matches the joint slots of a SkinnedVertex. Sorting by primitive type splits mixed
  // meshes, so triangles are separate from the points and lines that ConvertMesh skips.
  importer.SetPropertyInteger(AI_CONFIG_PP_LBW_MAX_WEIGHTS, 4);
  const aiScene* scene = importer.ReadFile(absolutePath, aiProcess_Triangulate | aiProcess_LimitBoneWeights |
                                                             aiProcess_GenSmoothNormals | aiProcess_SortByPType);
  if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
    problem = std::string("cannot be read as glTF 2.0: ") + importer.GetErrorString();
    return nullptr;
  }
  auto model = std::make_shared<Model>();
  AddNodes(*scene->mRootNode, -1, *model);
  for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
    auto mesh = ConvertMesh(*scene, *scene->mMeshes[m]);
    mesh->ComputeBounds();
    if (mesh->boneNames.size() > SkinnedMesh::kMaxBones) {
      problem = "has a mesh, " + mesh->name + ", moved by " + std::to_string(mesh->boneNames.size()) +
                " bones; at most " + std::to_string(SkinnedMesh::kMaxBones) + " are drawn";
      return nullptr;
    }
    // ModelInstance::Build uses FindNode's result as an index without testing it, so each bone
    // must be found here.
    for (const std::string& bone : mesh->boneNames)
      if (model->FindNode(bone) < 0) {
        problem = "is not usable: bone " + bone + " of mesh " + mesh->name + " is none of its nodes";
        return nullptr;
      }
    model->meshes.push_back(std::move(mesh));
  }
  return model;
}

}  // namespace platform
