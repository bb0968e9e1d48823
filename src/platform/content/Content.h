#pragma once
// The content folder: the project file, scenes, templates and assets, all JSON except media.
//   project.json   {"scenes": [{"name": "Start", "file": "scenes/start.json"}], "fixedTickRate": 50,
//                   "defaultScenario": "scenarios/default.json", "layers": ["Default", ...]}
//   scene          {"roots": [node, ...]}
//   template       {"root": node}
//   record asset   {"type": "Scenario", "fields": {...}}
//   node           {"name", "tag", "layer", "active", "position": [x,y,z], "rotation": [x,y,z] (Euler
//                   degrees), "scale", "components": [{"type", "enabled", "fields": {...}}],
//                   "children": [node], "instance": "templates/x.json" (a nested template)}
// References inside a file: "#Root/Child" names a node by its path from the file's roots,
// "#Root/Child:Type" a component on it; assets are content paths ("scenarios/default.json").
// Event bindings: [{"target": "#Root/Panel:StartSequence", "method": "ShowMainPanel"}] or
// [{"target": "#Root/Panel", "method": "SetActive", "value": false}].
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "platform/content/Asset.h"
#include "platform/scene/Engine.h"

namespace platform {

/// One problem found while loading content: where it is and what was wrong.
struct ContentError {
  std::string file;     // content path
  std::string pointer;  // JSON pointer inside the file ("" for the whole file)
  std::string message;  // what was expected and what was found
  std::string ToString() const;
};
using ContentErrors = std::vector<ContentError>;

struct SceneEntry {
  std::string name;
  std::string file;
};

struct Project {
  std::vector<SceneEntry> scenes;
  double fixedTickRate = 50.0;
  std::string defaultScenario;
  std::vector<std::string> layers;
  /// Index of a layer name, or -1.
  int LayerIndex(const std::string& name) const;
  /// True when a scene of that name is in the scene list.
  bool HasScene(const std::string& name) const;
};

/// A stored node tree, instantiated under a parent by Content::Instantiate.
class Template : public Asset {
 public:
  Template();
  ~Template() override;
  /// Name of the template's root node.
  const std::string& RootName() const;
  /// True when the root node carries a component of the registered type `typeName` (or derived).
  bool RootCarries(const std::string& typeName) const;
  /// The string that a field of a component on the root holds as authored (the first component
  /// of type `componentType` or derived); nullopt when there is none or the field is not
  /// authored as a string. Reads what an instance would get without building one.
  std::optional<std::string> RootString(const std::string& componentType, const std::string& field) const;

 private:
  friend class Content;
  friend struct TemplateAccess;
  struct Data;
  std::unique_ptr<Data> data_;
};
using TemplatePtr = std::shared_ptr<Template>;

class Content : public SceneSource {
 public:
  ~Content() override;
  /// Opens a content folder and reads its project file. Problems go to `errors`; nullptr when the
  /// project file cannot be read.
  static std::unique_ptr<Content> Open(const std::string& folder, ContentErrors& errors);
  /// The content of this run (set by Open; the last opened).
  static Content* Current();

  const std::string& Folder() const { return folder_; }
  const Project& GetProject() const { return project_; }
  /// Absolute path of a content path; empty when the path leaves the content folder.
  std::string Resolve(const std::string& contentPath) const;

  /// Loads (or returns the cached) asset of type T; nullptr with errors logged on failure.
  template <class T>
  std::shared_ptr<T> Load(const std::string& contentPath) {
    ContentErrors errors;
    auto asset = std::static_pointer_cast<T>(LoadAsset(typeid(T), contentPath, errors, ""));
    Report(errors);
    return asset;
  }
  /// Loads an asset of a registered type; problems go to `errors` (with `fromFile` as origin).
  std::shared_ptr<void> LoadAsset(std::type_index type, const std::string& contentPath, ContentErrors& errors,
                                  const std::string& fromFile);
  std::shared_ptr<Template> LoadTemplate(const std::string& contentPath, ContentErrors& errors);

  /// Builds a copy of `tmpl` under `parent` (or as a root of the active scene), keeping its
  /// placement relative to the parent; references inside it point at the new copies. Returns the
  /// new root, or nullptr (errors logged).
  Node* Instantiate(const Template& tmpl, Node* parent);

  /// Checks every scene, template and asset of the folder; returns every problem found.
  ContentErrors ValidateAll();

  /// A function that loads one kind of media asset (audio clips, textures) from a file.
  using Loader = std::function<std::shared_ptr<void>(const std::string& absolutePath, std::string& error)>;
  /// Registers the loader of a media type (by C++ type).
  static void RegisterLoader(std::type_index type, Loader loader);

  // SceneSource
  int SceneCount() const override { return int(project_.scenes.size()); }
  std::string SceneName(int index) const override;
  bool BuildScene(int index, Scene& scene) override;

  /// Logs each error.
  static void Report(const ContentErrors& errors);

 private:
  Content() = default;
  struct Cache;
  std::string folder_;
  Project project_;
  std::unique_ptr<Cache> cache_;
};

}  // namespace platform
