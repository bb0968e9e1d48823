/*
 * Finds a character's bones by node name in the tree that the ModelInstance on the same node
 * builds. Bind does the work once: it builds the model, fills the bone table, rejects a model
 * lacking required bones and picks the face mesh. OnCreate and SetHeadHidden both go through Bind,
 * so whichever runs first triggers the build.
 */
#include "platform/graphics/Humanoid.h"

#include <functional>

#include "platform/content/Registry.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(Humanoid) {}

namespace {

constexpr const char* kNames[] = {
    "Hips", "Spine", "Chest", "Neck", "Head", "LeftEye", "RightEye", "Jaw", "LeftUpperEyelid", "RightUpperEyelid",
    "LeftShoulder", "LeftUpperArm", "LeftLowerArm", "LeftHand", "RightShoulder", "RightUpperArm", "RightLowerArm",
    "RightHand", "LeftUpperLeg", "LeftLowerLeg", "LeftFoot", "LeftToes", "RightUpperLeg", "RightLowerLeg",
    "RightFoot", "RightToes"};
// BoneName and Bind index kNames by HumanBone, so the names must also keep the enum's order; this
// checks just the count.
static_assert(std::size(kNames) == size_t(HumanBone::Count));

// Depth-first search below `from`, not testing `from` itself; a destroyed child is skipped with
// its whole subtree.
Node* FindDescendant(Node& from, const std::string& name) {
  for (auto& child : from.Children()) {
    if (child->IsDestroyed()) continue;
    if (child->Name() == name) return child.get();
    if (Node* found = FindDescendant(*child, name)) return found;
  }
  return nullptr;
}

}  // namespace

const char* Humanoid::BoneName(HumanBone bone) { return kNames[size_t(bone)]; }

bool Humanoid::Required(HumanBone bone) {
  switch (bone) {
    case HumanBone::Jaw: case HumanBone::LeftUpperEyelid: case HumanBone::RightUpperEyelid:
    case HumanBone::LeftToes: case HumanBone::RightToes: return false;
    default: return true;
  }
}

void Humanoid::OnCreate() { Bind(); }

void Humanoid::SetHeadHidden(bool hidden) {
  auto* instance = GetNode().GetComponent<ModelInstance>();
  if (!Bind() || !instance || !instance->ModelRoot()) return;
  std::vector<SkinnedMeshRenderer*> meshes;
  instance->ModelRoot()->GetComponentsInChildren(meshes, true);
  for (SkinnedMeshRenderer* mesh : meshes) mesh->hiddenBone = hidden ? Bone(HumanBone::Head) : nullptr;
}

bool Humanoid::Bind() {
  if (tried_) return bound_;
  // Set before the attempt, so a failure is reported once and later calls just return bound_.
  tried_ = true;
  auto* instance = GetNode().GetComponent<ModelInstance>();
  if (!instance) {
    Log::Error("Humanoid on " + GetNode().Name() + " needs a ModelInstance on the same node; " + GetNode().Name() +
               " is left out");
    GetNode().SetActive(false);
    return false;
  }
  // A failed Build has already logged the reason and deactivated the node.
  if (!instance->Build()) return false;
  std::string missing;
  for (size_t i = 0; i < size_t(HumanBone::Count); ++i) {
    bones_[i] = FindDescendant(*instance->ModelRoot(), kNames[i]);
    if (!bones_[i] && Required(HumanBone(i))) missing += std::string(missing.empty() ? "" : ", ") + kNames[i];
  }
  if (!missing.empty()) {
    instance->Reject("lacks the humanoid bones " + missing);
    // Reject destroys the model's root, so the bones found so far must not stay in the table.
    bones_ = {};
    return false;
  }
  std::vector<SkinnedMeshRenderer*> meshes;
  instance->ModelRoot()->GetComponentsInChildren(meshes, true);
  for (SkinnedMeshRenderer* m : meshes)
    if (m->BlendShapeCount() > 0) {
      face_ = m;
      break;
    }
  bound_ = true;
  return true;
}

}  // namespace platform
