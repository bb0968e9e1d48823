#pragma once
// Puts a glTF model into the scene: its node tree is built under this node, with a
// SkinnedMeshRenderer on every node that carries a mesh. It builds when it is created (or
// earlier, when a component that needs the nodes asks). A model that cannot be used (missing,
// truncated, not glTF) is reported in one error naming the file and what is wrong, and this
// node is deactivated: the character is left out and the run goes on.
#include <string>

#include "platform/scene/Component.h"

namespace platform {

class ModelInstance : public Component {
 public:
  /// Content path of the .glb or .gltf file (or an absolute path).
  std::string model;

  /// Builds the model's nodes once; false when the model could not be used.
  bool Build();
  /// The root node of the built model, or nullptr before Build or after a failure.
  Node* ModelRoot() const { return root_.Get(); }
  /// Reports that the built model is unusable (`problem` says why), in the one error that
  /// names the file, and leaves this node's character out.
  void Reject(const std::string& problem);

 protected:
  void OnCreate() override;

 private:
  bool tried_ = false;
  Ref<Node> root_;
};

}  // namespace platform
