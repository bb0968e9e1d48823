/*
 * Maintains the node tree: who owns whom, which nodes are active, and where they are in the world.
 * Each node owns its children and components; a root is owned by its scene. SetActive, SetParent
 * and AdoptChild all end in RefreshActive, which pushes the active state down the tree and runs
 * the components' hooks. World transforms are computed on demand by walking up the parents, so
 * moving a node needs no update of its children.
 */
#include "platform/scene/Node.h"

#include <algorithm>

#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"

namespace platform {

Node::Node(std::string name) : name_(std::move(name)) {}

Node::~Node() {
  // Children first, then components, so that no component outlives the node it points at.
  children_.clear();
  components_.clear();
}

Scene* Node::GetScene() const {
  const Node* n = this;
  while (n->parent_) n = n->parent_;
  // Only a root stores its scene, so the walk goes to the top; a tree not yet placed in a scene
  // gives null.
  return n->scene_;
}

void Node::SetActive(bool active) {
  if (activeSelf_ == active) return;
  activeSelf_ = active;
  // A root in a scene counts as having an active parent, while a detached one stays inactive
  // whatever its own flag says.
  bool parentActive = parent_ ? parent_->activeInHierarchy_ : (scene_ != nullptr);
  RefreshActive(parentActive, true);
}

void Node::RefreshActive(bool parentActive, bool runHooks) {
  bool active = parentActive && activeSelf_ && !destroyed_;
  if (active != activeInHierarchy_) {
    activeInHierarchy_ = active;
    // Tick flags of all components are updated before the first hook, so a hook already sees its
    // sibling components in the new state.
    for (auto& c : components_) c->RefreshTicking();
    if (runHooks) {
      for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        if (activeInHierarchy_) {
          if (!c->created_) {
            c->created_ = true;
            c->OnCreate();
          }
          // OnCreate may have deactivated the node, or disabled or destroyed the component, so
          // everything is tested again before OnEnable.
          if (activeInHierarchy_ && c->enabled_ && !c->enabledHookRan_ && !c->destroyed_) {
            c->enabledHookRan_ = true;
            c->OnEnable();
            if (!c->firstFrameDone_) Engine::Current().QueueFirstFrame(c);
          }
        } else {
          if (c->enabledHookRan_) {
            c->enabledHookRan_ = false;
            c->OnDisable();
          }
          Engine::Current().Scheduler().StopAllOf(c);
        }
      }
    }
  }
  for (size_t i = 0; i < children_.size(); ++i) children_[i]->RefreshActive(activeInHierarchy_, runHooks);
}

void Node::SetParent(Node* parent, bool keepWorld) {
  if (parent == parent_ && (parent || scene_)) return;
  if (parent && parent->IsDescendantOf(this)) return;  // would make a cycle
  // The world transform has to be read before the node is unlinked, because it depends on the old
  // chain of parents.
  Vec3 worldPos = Position();
  Quat worldRot = Rotation();
  Vec3 worldScale = LossyScale();

  std::unique_ptr<Node> self;
  // Looked up while still linked: a child moved to the root level stays in its present scene, and
  // the active scene serves only when it has none.
  Scene* scene = GetScene();
  if (parent_) {
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    self = std::move(*it);
    siblings.erase(it);
  } else if (scene_) {
    self = scene_->TakeRoot(this);
  }
  if (!self) return;  // a detached node is owned by whoever built it
  parent_ = nullptr;
  scene_ = nullptr;
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(self));
  } else {
    Scene* target = scene ? scene : Engine::Current().ActiveScene();
    scene_ = target;
    target->roots_.push_back(std::move(self));
  }
  if (keepWorld) {
    SetPosition(worldPos);
    SetRotation(worldRot);
    Vec3 parentScale = parent_ ? parent_->LossyScale() : Vec3(1.0f);
    // World scale 2 under a parent of scale 4 gives local scale 0.5; the lower bound avoids
    // dividing by a parent scale of zero.
    localScale_ = worldScale / glm::max(parentScale, Vec3(1e-8f));
  }
  RefreshActive(parent_ ? parent_->activeInHierarchy_ : true, true);
}

Node& Node::CreateChild(std::string name) {
  auto child = std::make_unique<Node>(std::move(name));
  return AdoptChild(std::move(child));
}

// With activate false the active flags are still set through the subtree, but no OnCreate or
// OnEnable runs.
Node& Node::AdoptChild(std::unique_ptr<Node> child, bool activate) {
  Node& ref = *child;
  ref.parent_ = this;
  ref.scene_ = nullptr;
  children_.push_back(std::move(child));
  ref.RefreshActive(activeInHierarchy_, activate);
  return ref;
}

Node* Node::Find(std::string_view path) const {
  const Node* current = this;
  // Empty parts and "." are skipped, so "/Arm//Hand/.." goes to Arm, then Hand, then back to Arm.
  // An empty path gives this node, and ".." above a root gives null.
  while (!path.empty() && current) {
    size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      current = current->parent_;
      continue;
    }
    const Node* next = nullptr;
    for (auto& c : current->children_)
      if (c->name_ == part && !c->destroyed_) {
        next = c.get();
        break;
      }
    current = next;
  }
  return const_cast<Node*>(current);
}

// A node counts as its own descendant, which is how SetParent also refuses to make a node its own
// parent.
bool Node::IsDescendantOf(const Node* ancestor) const {
  for (const Node* n = this; n; n = n->parent_)
    if (n == ancestor) return true;
  return false;
}

Mat4 Node::LocalToWorld() const {
  Mat4 local = math::TRS(localPosition_, localRotation_, localScale_);
  return parent_ ? parent_->LocalToWorld() * local : local;
}

Vec3 Node::Position() const { return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_; }

void Node::SetPosition(const Vec3& world) {
  localPosition_ = parent_ ? parent_->InverseTransformPoint(world) : world;
}

Quat Node::Rotation() const { return parent_ ? parent_->Rotation() * localRotation_ : localRotation_; }

void Node::SetRotation(const Quat& world) {
  // Normalizing keeps rounding errors from building up when a rotation is applied again and again.
  localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * world : world);
}

Vec3 Node::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale_ : localScale_; }

Vec3 Node::TransformPoint(const Vec3& local) const { return Vec3(LocalToWorld() * Vec4(local, 1.0f)); }

Vec3 Node::InverseTransformPoint(const Vec3& world) const {
  return Vec3(glm::inverse(LocalToWorld()) * Vec4(world, 1.0f));
}

void Node::RotateLocal(const Vec3& axis, float degrees) {
  // Multiplying on the right turns about the node's own axis; RotateWorld multiplies on the left
  // to turn about a world axis.
  SetRotation(Rotation() * math::AngleAxis(degrees, axis));
}

void Node::RotateWorld(const Vec3& axis, float degrees) {
  SetRotation(math::AngleAxis(degrees, axis) * Rotation());
}

Component& Node::AddComponent(std::unique_ptr<Component> component, std::string typeName, bool runHooks) {
  Component& ref = *component;
  ref.node_ = this;
  ref.typeName_ = std::move(typeName);
  components_.push_back(std::move(component));
  // Registered before the hooks, so a component that is destroyed or looked up from its own
  // OnCreate is already known to the engine.
  Engine::Current().Register(&ref);
  if (runHooks && activeInHierarchy_) {
    ref.created_ = true;
    ref.OnCreate();
    // OnCreate may have changed any of these. On an inactive node no hook runs here; RefreshActive
    // runs them when the node becomes active.
    if (ref.enabled_ && activeInHierarchy_ && !ref.destroyed_) {
      ref.enabledHookRan_ = true;
      ref.OnEnable();
      Engine::Current().QueueFirstFrame(&ref);
    }
  }
  return ref;
}

void Node::Attach(std::unique_ptr<Component> component, std::string typeName) {
  AddComponent(std::move(component), std::move(typeName), true);
}

// Only marks the subtree and stops its routines; OnDisable and OnDestroy follow when the engine
// frees the nodes.
void Node::MarkDestroyed() {
  if (destroyed_) return;
  destroyed_ = true;
  for (auto& c : components_) {
    c->destroyed_ = true;
    c->RefreshTicking();
    Engine::Current().Scheduler().StopAllOf(c.get());
  }
  for (auto& child : children_) child->MarkDestroyed();
}

void Destroy(Node* node) {
  // Marking covers the whole subtree, so a repeated call, or one for a child of a destroyed node,
  // queues nothing.
  if (!node || node->IsDestroyed()) return;
  Engine::Current().QueueDestroy(node);
}

void Destroy(Component* component) {
  if (!component || component->IsDestroyed()) return;
  Engine::Current().QueueDestroy(component);
}

}  // namespace platform
