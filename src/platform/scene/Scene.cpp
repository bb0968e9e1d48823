/*
 * Owns a scene's root nodes and resolves handles through the current engine at every call, so no
 * pointer to an unloaded scene is kept.
 */
#include "platform/scene/Scene.h"

#include <algorithm>

#include "platform/scene/Engine.h"

namespace platform {

bool SceneHandle::IsLoaded() const { return Get() != nullptr; }

Scene* SceneHandle::Get() const {
  if (id == 0 || !Engine::HasCurrent()) return nullptr;
  return Engine::Current().FindScene(*this);
}

Scene::Scene(int id, std::string name, int buildIndex) : id_(id), name_(std::move(name)), buildIndex_(buildIndex) {}

Scene::~Scene() { roots_.clear(); }

Node& Scene::CreateRoot(std::string name) { return AddRoot(std::make_unique<Node>(std::move(name))); }

Node& Scene::AddRoot(std::unique_ptr<Node> node, bool activate) {
  Node& ref = *node;
  ref.parent_ = nullptr;
  ref.scene_ = this;
  roots_.push_back(std::move(node));
  if (activate) ref.RefreshActive(true, true);
  return ref;
}

void Scene::Activate() {
  // Indexing and rereading the size keep the loop valid when a hook appends a root, which is then
  // visited too.
  for (size_t i = 0; i < roots_.size(); ++i) roots_[i]->RefreshActive(true, true);
}

// Ownership passes to the caller, so dropping the result destroys the subtree; nullptr means the
// node is no root here.
std::unique_ptr<Node> Scene::TakeRoot(Node* node) {
  auto it = std::find_if(roots_.begin(), roots_.end(), [node](auto& r) { return r.get() == node; });
  if (it == roots_.end()) return nullptr;
  auto owned = std::move(*it);
  roots_.erase(it);
  return owned;
}

}  // namespace platform
