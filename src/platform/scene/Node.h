#pragma once
// Scene nodes: name, tag, layer, active flag, transform, children and components. A scene owns its
// root nodes, a node owns its children and components; everything else holds Refs.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Scene;
class Engine;

class Node : public Object {
 public:
  explicit Node(std::string name = "Node");
  ~Node() override;

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Tag() const { return tag_; }
  void SetTag(std::string tag) { tag_ = std::move(tag); }
  /// Layer index, 0..31 (names come from the project).
  int Layer() const { return layer_; }
  void SetLayer(int layer) { layer_ = layer; }

  /// The node's own active flag.
  bool ActiveSelf() const { return activeSelf_; }
  /// Active and every ancestor active (and attached to a loaded scene).
  bool ActiveInHierarchy() const { return activeInHierarchy_; }
  /// Activates or deactivates this node's subtree; deactivation stops the routines of its components.
  void SetActive(bool active);
  /// Marked for destruction.
  bool IsDestroyed() const { return destroyed_; }

  Node* Parent() const { return parent_; }
  /// The scene this node belongs to (through its root), or nullptr while detached.
  Scene* GetScene() const;
  /// Moves the node under `parent` (nullptr = a root of its scene). With `keepWorld`, the world
  /// placement stays; otherwise the local values stay.
  void SetParent(Node* parent, bool keepWorld = true);
  const std::vector<std::unique_ptr<Node>>& Children() const { return children_; }
  size_t ChildCount() const { return children_.size(); }
  Node* Child(size_t index) const { return index < children_.size() ? children_[index].get() : nullptr; }
  /// Creates a child node (active, at the local origin).
  Node& CreateChild(std::string name);
  /// Takes ownership of a built subtree as the last child, keeping its local placement; runs its
  /// activation hooks when `activate` and this node is active in the hierarchy.
  Node& AdoptChild(std::unique_ptr<Node> child, bool activate = true);
  /// Finds a descendant by a slash-separated path of names ("Panel/Button").
  Node* Find(std::string_view path) const;
  /// True when `ancestor` is this node or one of its ancestors.
  bool IsDescendantOf(const Node* ancestor) const;

  // Transform. Local values are relative to the parent; world values to the scene.
  const Vec3& LocalPosition() const { return localPosition_; }
  void SetLocalPosition(const Vec3& p) { localPosition_ = p; }
  const Quat& LocalRotation() const { return localRotation_; }
  void SetLocalRotation(const Quat& r) { localRotation_ = glm::normalize(r); }
  const Vec3& LocalScale() const { return localScale_; }
  void SetLocalScale(const Vec3& s) { localScale_ = s; }
  Vec3 Position() const;
  void SetPosition(const Vec3& world);
  Quat Rotation() const;
  void SetRotation(const Quat& world);
  /// World scale, ignoring rotation (product of the local scales).
  Vec3 LossyScale() const;
  /// Local-to-world matrix.
  Mat4 LocalToWorld() const;
  Vec3 TransformPoint(const Vec3& local) const;
  Vec3 InverseTransformPoint(const Vec3& world) const;
  Vec3 Forward() const { return Rotation() * Vec3(0, 0, 1); }
  Vec3 Right() const { return Rotation() * Vec3(1, 0, 0); }
  Vec3 Up() const { return Rotation() * Vec3(0, 1, 0); }
  /// Rotates by `degrees` about `axis` in the node's own frame.
  void RotateLocal(const Vec3& axis, float degrees);
  /// Rotates by `degrees` about a world axis.
  void RotateWorld(const Vec3& axis, float degrees);

  /// Adds a component of type T; its OnCreate and OnEnable run at once when the node is active.
  template <class T, class... A>
  T& AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<A>(args)...);
    T& ref = *component;
    Attach(std::move(component), detail_TypeName<T>());
    return ref;
  }
  /// Adds an already built component (the content loader's path).
  Component& AddComponent(std::unique_ptr<Component> component, std::string typeName, bool runHooks = true);
  /// First component of type T (or derived) on this node, not destroyed.
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    return nullptr;
  }
  /// First component of type T on this node or a descendant; `includeInactive` also searches inactive nodes.
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (auto* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  /// First component of type T on this node or an ancestor.
  template <class T>
  T* GetComponentInParent() const {
    for (const Node* n = this; n; n = n->parent_)
      if (auto* t = n->GetComponent<T>()) return t;
    return nullptr;
  }
  /// Every component of type T on this node and its descendants.
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    for (auto& child : children_) child->GetComponentsInChildren(out, includeInactive);
  }
  const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

 private:
  friend class Engine;
  friend class Scene;
  friend class Component;
  template <class T>
  static std::string detail_TypeName();
  void Attach(std::unique_ptr<Component> component, std::string typeName);
  void RefreshActive(bool parentActive, bool runHooks);
  void MarkDestroyed();

  std::string name_;
  std::string tag_ = "Untagged";
  int layer_ = 0;
  bool activeSelf_ = true;
  bool activeInHierarchy_ = false;
  bool destroyed_ = false;
  Node* parent_ = nullptr;
  Scene* scene_ = nullptr;  // set on roots
  std::vector<std::unique_ptr<Node>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Vec3 localPosition_{0.0f};
  Quat localRotation_{1, 0, 0, 0};
  Vec3 localScale_{1.0f};
};

/// Name under which T is registered (see content/Registry.h); the C++ name when unregistered.
std::string RegisteredTypeName(const std::type_info& type);
template <class T>
std::string Node::detail_TypeName() { return RegisteredTypeName(typeid(T)); }

/// Marks `node` (and its subtree) for destruction at the end of the current phase.
void Destroy(Node* node);
/// Marks one component for destruction at the end of the current phase.
void Destroy(Component* component);
/// Destroys `node` after `seconds` of game time.
void Destroy(Node* node, float seconds);

}  // namespace platform
