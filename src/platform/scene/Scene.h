#pragma once
// Scenes own root nodes. A SceneHandle names one loaded scene and reads as not loaded once the
// scene has been unloaded; the empty handle never counts as loaded.
#include <memory>
#include <string>
#include <vector>

#include "platform/scene/Node.h"

namespace platform {

class Scene;

struct SceneHandle {
  int id = 0;
  /// True when the handle names a scene that is still loaded.
  bool IsLoaded() const;
  /// The scene, or nullptr when it is not loaded.
  Scene* Get() const;
  bool operator==(const SceneHandle&) const = default;
};

class Scene {
 public:
  Scene(int id, std::string name, int buildIndex);
  ~Scene();

  const std::string& Name() const { return name_; }
  /// Position in the project's scene list, or -1 for a scene made at run time.
  int BuildIndex() const { return buildIndex_; }
  SceneHandle Handle() const { return {id_}; }
  /// Root nodes in order.
  const std::vector<std::unique_ptr<Node>>& Roots() const { return roots_; }
  /// Creates an active root node.
  Node& CreateRoot(std::string name);
  /// Takes ownership of a built node tree as the last root; runs activation hooks if `activate`.
  Node& AddRoot(std::unique_ptr<Node> node, bool activate = true);
  /// Runs the activation hooks of every root (after a whole scene has been built).
  void Activate();

 private:
  friend class Node;
  friend class Engine;
  std::unique_ptr<Node> TakeRoot(Node* node);

  int id_;
  std::string name_;
  int buildIndex_;
  bool unloading_ = false;
  std::vector<std::unique_ptr<Node>> roots_;
};

}  // namespace platform
