#pragma once
// A model read from a glTF 2.0 file: its node tree in the runtime's frame (left-handed; glTF's
// right-handed x is mirrored, so a model that faces +Z in its file faces +Z here) and the
// meshes hung on its nodes. Read through assimp; textures are not read (surfaces take their
// vertex and material colours). Shared by every instance of the model.
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/SkinnedMesh.h"

namespace platform {

struct ModelNode {
  std::string name;
  /// Index of the parent node, -1 for the root.
  int parent = -1;
  Vec3 position{0.0f};
  Quat rotation{1, 0, 0, 0};
  Vec3 scale{1.0f};
  /// Meshes drawn at this node (indices into Model::meshes).
  std::vector<int> meshes;
};

class Model {
 public:
  /// Nodes parent first; node 0 is the root.
  std::vector<ModelNode> nodes;
  std::vector<std::shared_ptr<const SkinnedMesh>> meshes;

  /// Index of the first node called `name`, or -1.
  int FindNode(const std::string& name) const;
};
using ModelPtr = std::shared_ptr<const Model>;

/// Reads a .glb or .gltf file. On failure returns nullptr and sets `problem` to what is wrong
/// with the file ("is truncated: ...", "is not glTF 2.0: ..."), for a message that names it.
ModelPtr LoadModel(const std::string& absolutePath, std::string& problem);

}  // namespace platform
