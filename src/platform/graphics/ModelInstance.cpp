/*
 * Turns a loaded Model into live scene nodes under this component's node. Build fetches the model,
 * creates the nodes, then hangs the skinned renderers on them and links their bones. A failure
 * goes through Reject, which logs it, destroys what was built and deactivates the node. Build runs
 * its work once, and later calls report whether the root still exists.
 */
#include "platform/graphics/ModelInstance.h"

#include <filesystem>

#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/graphics/Model.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(ModelInstance) { type.Field("model", &ModelInstance::model); }

namespace {

// The model at `path`: through the content's cache for content paths, read directly for
// absolute ones. `problem` says what is wrong when it cannot be had.
ModelPtr Fetch(const std::string& path, std::string& problem) {
  // Each read of an absolute path makes a Model of its own, not shared between instances.
  if (std::filesystem::path(path).is_absolute()) return LoadModel(path, problem);
  Content* content = Content::Current();
  if (!content) {
    problem = "cannot be found: there is no content folder";
    return nullptr;
  }
  const std::string absolute = content->Resolve(path);
  if (absolute.empty()) {
    problem = "leaves the content folder";
    return nullptr;
  }
  std::error_code ec;
  if (!std::filesystem::is_regular_file(absolute, ec)) {
    problem = "does not exist";
    return nullptr;
  }
  ContentErrors errors;
  // The cast relies on the loader registered for typeid(Model), which returns a Model behind the
  // void pointer.
  auto model = std::static_pointer_cast<const Model>(content->LoadAsset(typeid(Model), path, errors, ""));
  if (!model) problem = errors.empty() ? "cannot be read" : errors.front().message;
  return model;
}

}  // namespace

void ModelInstance::OnCreate() { Build(); }

void ModelInstance::Reject(const std::string& problem) {
  Log::Error("Model " + model + " " + problem + "; " + GetNode().Name() + " is left out");
  if (Node* root = root_.Get()) Destroy(root);
  root_ = {};
  GetNode().SetActive(false);
}

bool ModelInstance::Build() {
  if (tried_) return root_.Get() != nullptr;
  // Set first, so a model that failed is neither read nor reported again.
  tried_ = true;
  std::string problem;
  const ModelPtr loaded = model.empty() ? nullptr : Fetch(model, problem);
  if (!loaded) {
    if (model.empty()) problem = "is not named";
    Reject(problem);
    return false;
  }
  // Nodes come parent first, so each parent exists when its children are made.
  std::vector<Node*> made(loaded->nodes.size(), nullptr);
  for (size_t i = 0; i < loaded->nodes.size(); ++i) {
    const ModelNode& n = loaded->nodes[i];
    Node& parent = n.parent < 0 ? GetNode() : *made[size_t(n.parent)];
    Node& node = parent.CreateChild(n.name);
    node.SetLocalPosition(n.position);
    node.SetLocalRotation(n.rotation);
    node.SetLocalScale(n.scale);
    made[i] = &node;
  }
  root_ = made.empty() ? Ref<Node>() : Ref<Node>(made.front());
  // A second pass, because a mesh's bones may come later in the node list than the node that
  // carries the mesh.
  for (size_t i = 0; i < loaded->nodes.size(); ++i)
    for (int m : loaded->nodes[i].meshes) {
      auto& renderer = made[i]->AddComponent<SkinnedMeshRenderer>();
      renderer.sharedMesh = loaded->meshes[size_t(m)];
      // Bones are added in boneNames order, since the vertices' joint numbers index that list.
      // FindNode cannot give -1 here: LoadModel refuses a model with a bone that is none of its
      // nodes.
      for (const std::string& bone : renderer.sharedMesh->boneNames)
        renderer.bones.emplace_back(made[size_t(loaded->FindNode(bone))]);
    }
  return root_.Get() != nullptr;
}

}  // namespace platform
