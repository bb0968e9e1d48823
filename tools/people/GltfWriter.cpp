/*
 * Turns a Person into the bytes of one .glb, built in memory and then written out. A Glb object
 * gathers the JSON description and the binary buffer it points into. Raw arrays become buffer
 * views, views become accessors, and both are referred to by index, so entries are never removed
 * or reordered. WriteGlb fills in nodes, skin, materials and meshes, with Primitive converting
 * each mesh, and calls Bytes last, once nothing more will be added.
 */
#include "GltfWriter.h"

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

namespace people {
namespace {

using Json = nlohmann::ordered_json;

// glTF constants.
constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;

// Mirrors x for positions, normals and offsets alike; being linear, it gives the same result
// before or after a subtraction.
glm::vec3 Out(glm::vec3 v) { return {-v.x, v.y, v.z}; }

class Glb {
  int zerosView_ = -1;
  size_t zerosSize_ = 0;

 public:
  Json gltf;
  std::vector<std::uint8_t> bin;

  Glb() {
    gltf["asset"] = {{"version", "2.0"}, {"generator", "Velmora people builder"}};
    gltf["bufferViews"] = Json::array();
    gltf["accessors"] = Json::array();
  }

  // Appends raw bytes as a buffer view (4-byte aligned); returns the view's index.
  int View(const void* data, size_t size, int target) {
    while (bin.size() % 4) bin.push_back(0);
    // The offset is taken after padding and before the data goes in: with 10 bytes in bin, two
    // zeros are added and the view starts at 12.
    Json view = {{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", size}};
    // Zero leaves the target out, as for inverse binds and sparse data, which are neither vertex
    // attributes nor triangle indices.
    if (target) view["target"] = target;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    bin.insert(bin.end(), bytes, bytes + size);
    gltf["bufferViews"].push_back(view);
    return int(gltf["bufferViews"].size() - 1);
  }

  int Accessor(int view, int componentType, size_t count, const char* type, bool normalized = false) {
    Json a = {{"bufferView", view}, {"componentType", componentType}, {"count", count}, {"type", type}};
    if (normalized) a["normalized"] = true;
    gltf["accessors"].push_back(a);
    return int(gltf["accessors"].size() - 1);
  }

  // Stores the values as given, so callers mirror them first, whereas Sparse mirrors its own
  // input. Bounds are asked for on POSITION, where glTF requires them.
  int Vec3s(const std::vector<glm::vec3>& values, bool bounds) {
    std::vector<float> flat;
    glm::vec3 lo(1e30f), hi(-1e30f);
    for (auto& v : values) {
      flat.insert(flat.end(), {v.x, v.y, v.z});
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    const int a = Accessor(View(flat.data(), flat.size() * 4, kArrayBuffer), kFloat, values.size(), "VEC3");
    if (bounds) {
      gltf["accessors"][size_t(a)]["min"] = {lo.x, lo.y, lo.z};
      gltf["accessors"][size_t(a)]["max"] = {hi.x, hi.y, hi.z};
    }
    return a;
  }

  // Reuses the current view when it is long enough, since an accessor reads only its own count. A
  // larger request adds a new view, and earlier accessors keep the old one.
  int Zeros(size_t size) {
    if (zerosView_ < 0 || zerosSize_ < size) {
      const std::vector<std::uint8_t> zeros(size, 0);
      zerosView_ = View(zeros.data(), size, 0);
      zerosSize_ = size;
    }
    return zerosView_;
  }

  // Offsets that are zero for most vertices: only the moved ones are stored.
  int Sparse(const std::vector<glm::vec3>& offsets, bool bounds) {
    std::vector<std::uint32_t> moved;
    std::vector<float> values;
    // Starting at zero lets unmoved vertices count in the bounds, and leaves both at zero when
    // nothing moved.
    glm::vec3 lo(0.0f), hi(0.0f);
    for (size_t i = 0; i < offsets.size(); ++i) {
      const glm::vec3 v = Out(offsets[i]);
      // Mirroring turns an x of 0 into -0, which still compares equal, so unmoved vertices are
      // skipped. Indices rise with i, as glTF requires of sparse indices.
      if (v == glm::vec3(0.0f)) continue;
      moved.push_back(std::uint32_t(i));
      values.insert(values.end(), {v.x, v.y, v.z});
      lo = glm::min(lo, v);
      hi = glm::max(hi, v);
    }
    // The base is a shared view of zeros: assimp reads no sparse accessor without a base view.
    Json a = {{"bufferView", Zeros(offsets.size() * 12)}, {"componentType", kFloat}, {"count", offsets.size()}, {"type", "VEC3"}};
    if (bounds) {
      a["min"] = {lo.x, lo.y, lo.z};
      a["max"] = {hi.x, hi.y, hi.z};
    }
    // glTF wants a sparse count of at least one, so without moved vertices the zeros stand alone.
    // Two moved vertices add 8 bytes of indices and 24 of values.
    if (!moved.empty())
      a["sparse"] = {{"count", moved.size()},
                     {"indices", {{"bufferView", View(moved.data(), moved.size() * 4, 0)}, {"componentType", kUnsignedInt}}},
                     {"values", {{"bufferView", View(values.data(), values.size() * 4, 0)}}}};
    gltf["accessors"].push_back(a);
    return int(gltf["accessors"].size() - 1);
  }

  // The buffer is padded before its length goes into the JSON, which is dumped only after that.
  // Both chunks must end on a multiple of four; spaces keep the JSON parseable.
  std::vector<std::uint8_t> Bytes() {
    while (bin.size() % 4) bin.push_back(0);
    gltf["buffers"] = Json::array({{{"byteLength", bin.size()}}});
    std::string json = gltf.dump();
    while (json.size() % 4) json.push_back(' ');
    std::vector<std::uint8_t> out;
    auto u32 = [&](std::uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
    };
    u32(0x46546C67);  // "glTF"
    u32(2);
    // The whole file: 12 bytes of header, then 8 of length and type ahead of each chunk. JSON of
    // 100 bytes and a buffer of 200 give 328.
    u32(std::uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    u32(std::uint32_t(json.size()));
    u32(0x4E4F534A);  // "JSON"
    out.insert(out.end(), json.begin(), json.end());
    u32(std::uint32_t(bin.size()));
    u32(0x004E4942);  // "BIN\0"
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
  }
};

// One skinned mesh: attributes, indices (wound for the mirrored frame) and morph targets.
Json Primitive(Glb& glb, const Mesh& mesh, int material) {
  std::vector<glm::vec3> positions, normals, colors;
  std::vector<std::uint8_t> joints;
  std::vector<float> weights;
  for (const Vertex& v : mesh.vertices) {
    positions.push_back(Out(v.position));
    normals.push_back(Out(v.normal));
    colors.push_back(v.color);
    // VEC4 needs four joints and four weights per vertex. The joint numbers go out unchanged
    // because the skin lists the bones in skeleton order.
    joints.insert(joints.end(), v.influences.joints.begin(), v.influences.joints.end());
    weights.insert(weights.end(), v.influences.weights.begin(), v.influences.weights.end());
  }
  const size_t n = mesh.vertices.size();
  Json attributes = {{"POSITION", glb.Vec3s(positions, true)},
                     {"NORMAL", glb.Vec3s(normals, false)},
                     {"COLOR_0", glb.Vec3s(colors, false)},
                     {"JOINTS_0", glb.Accessor(glb.View(joints.data(), joints.size(), kArrayBuffer), kUnsignedByte, n, "VEC4")},
                     {"WEIGHTS_0", glb.Accessor(glb.View(weights.data(), weights.size() * 4, kArrayBuffer), kFloat, n, "VEC4")}};
  // Mirroring turns the winding around; swapping two corners turns it back.
  int indices;
  // Up to 65535 vertices the highest index is 65534, which fits 16 bits and stays off 65535, the
  // value glTF reserves for primitive restart.
  if (n < 65536) {
    std::vector<std::uint16_t> small;
    for (size_t i = 0; i < mesh.indices.size(); i += 3)
      small.insert(small.end(), {std::uint16_t(mesh.indices[i]), std::uint16_t(mesh.indices[i + 2]), std::uint16_t(mesh.indices[i + 1])});
    indices = glb.Accessor(glb.View(small.data(), small.size() * 2, kElementArrayBuffer), kUnsignedShort, small.size(), "SCALAR");
  } else {
    std::vector<std::uint32_t> large;
    for (size_t i = 0; i < mesh.indices.size(); i += 3) large.insert(large.end(), {mesh.indices[i], mesh.indices[i + 2], mesh.indices[i + 1]});
    indices = glb.Accessor(glb.View(large.data(), large.size() * 4, kElementArrayBuffer), kUnsignedInt, large.size(), "SCALAR");
  }
  Json primitive = {{"attributes", attributes}, {"indices", indices}, {"material", material}, {"mode", 4}};
  if (!mesh.morphs.empty()) {
    Json targets = Json::array();
    for (const MorphTarget& m : mesh.morphs)
      targets.push_back({{"POSITION", glb.Sparse(m.positions, true)}, {"NORMAL", glb.Sparse(m.normals, false)}});
    primitive["targets"] = targets;
  }
  return primitive;
}

}  // namespace

bool WriteGlb(const Person& person, const std::string& path, std::string& error) {
  Glb glb;
  Json& g = glb.gltf;
  const auto& bones = person.skeleton.bones;
  // Nodes: the person, then every bone (joint i is node i + 1), then the two meshes.
  Json nodes = Json::array();
  const int boneBase = 1, bodyNode = int(bones.size()) + 1, eyesNode = bodyNode + 1;
  // Only bone 0 hangs from the person, so the other bones must descend from it. With 50 bones the
  // body is node 51 and the eyes node 52.
  nodes.push_back({{"name", person.description.name}, {"children", {boneBase, bodyNode, eyesNode}}});
  for (size_t i = 0; i < bones.size(); ++i) {
    const Bone& b = bones[i];
    // glTF translations are relative to the parent; with no bone rotated, subtracting the parent's
    // position is enough.
    const glm::vec3 local = Out(b.parent < 0 ? b.position : b.position - bones[size_t(b.parent)].position);
    Json node = {{"name", b.name}, {"translation", {local.x, local.y, local.z}}};
    Json children = Json::array();
    for (size_t k = 0; k < bones.size(); ++k)
      if (bones[k].parent == int(i)) children.push_back(int(k) + boneBase);
    if (!children.empty()) node["children"] = children;
    nodes.push_back(node);
  }
  nodes.push_back({{"name", "Body"}, {"mesh", 0}, {"skin", 0}});
  nodes.push_back({{"name", "Eyes"}, {"mesh", 1}, {"skin", 0}});
  g["nodes"] = nodes;
  g["scene"] = 0;
  g["scenes"] = Json::array({{{"name", person.description.name}, {"nodes", {0}}}});

  // Bind matrices: every bone is unrotated at bind, so each inverse is a translation.
  std::vector<float> inverseBinds;
  Json joints = Json::array();
  for (size_t i = 0; i < bones.size(); ++i) {
    const glm::vec3 p = Out(bones[i].position);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -p.x, -p.y, -p.z, 1};
    inverseBinds.insert(inverseBinds.end(), m, m + 16);
    joints.push_back(int(i) + boneBase);
  }
  const int ibm = glb.Accessor(glb.View(inverseBinds.data(), inverseBinds.size() * 4, 0), kFloat, bones.size(), "MAT4");
  g["skins"] = Json::array({{{"name", "Skeleton"}, {"inverseBindMatrices", ibm}, {"skeleton", boneBase}, {"joints", joints}}});

  // White base colours leave the vertex colours as they are, since glTF multiplies the two.
  g["materials"] = Json::array(
      {{{"name", "Skin and clothes"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.7}}}},
       {{"name", "Eyes"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}, {"metallicFactor", 0.0}, {"roughnessFactor", 0.15}}}}});
  Json body = {{"name", "Body"}, {"primitives", Json::array({Primitive(glb, person.body, 0)})}};
  Json names = Json::array(), weights = Json::array();
  for (const MorphTarget& m : person.body.morphs) {
    names.push_back(m.name);
    weights.push_back(0.0);
  }
  // Weights and names follow the order of the morphs, as the targets in Primitive do, so entry i
  // means the same morph in all three.
  body["weights"] = weights;
  body["extras"] = {{"targetNames", names}};
  g["meshes"] = Json::array({body, {{"name", "Eyes"}, {"primitives", Json::array({Primitive(glb, person.eyes, 1)})}}});

  const std::vector<std::uint8_t> bytes = glb.Bytes();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // A failed open ends up here too, because writing to a stream that is not open leaves it failed.
  if (!out) {
    error = path + ": cannot be written";
    return false;
  }
  return true;
}

}  // namespace people
