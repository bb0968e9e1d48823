/*
 * Gathers from the project's JSON content the names a scenario's steps go by and the nodes and
 * buttons found in them. ReadScenarioNames takes the first listed scene as shared, then handles
 * the "Sequences" entries in order: the Collector walks the step's template, follows nested
 * templates into the same sets, and adds the scene the step loads. A file that cannot be used is
 * noted in the caller's problem list and adds no names. Find and StepList then work on the
 * gathered steps alone.
 */
#include "autopilot/ScenarioNames.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "autopilot/ButtonWatch.h"
#include "platform/content/Content.h"
#include "platform/content/Registry.h"

namespace quillfern::autopilot {
namespace {

using nlohmann::json;

// A template that instances itself is read at depths 1 to 16 and dropped at 17, so the walk ends.
constexpr int kMaxTemplateDepth = 16;  // nested instances deeper than this are a loop

// Holds no names itself: the caller passes the sets to fill, which is how one step gathers names
// from several files.
class Collector {
 public:
  Collector(const platform::Content& content, std::vector<std::string>& problems)
      : content_(content), problems_(problems) {}

  // The JSON of a content file, or null with a problem noted.
  json Read(const std::string& contentPath) {
    // An empty resolved path counts as unreadable, just like a file that does not open.
    const std::string path = content_.Resolve(contentPath);
    std::ifstream in(path, std::ios::binary);
    if (path.empty() || !in) {
      problems_.push_back(contentPath + ": cannot be read");
      return nullptr;
    }
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions turned off a syntax error yields a discarded value; it is turned into null,
    // which callers rule out by testing for an object.
    json parsed = json::parse(text.str(), nullptr, false);
    if (parsed.is_discarded()) problems_.push_back(contentPath + ": not valid JSON");
    return parsed.is_discarded() ? json(nullptr) : parsed;
  }

  // Adds the names of a node tree, following nested instances and templates named in fields.
  void AddTree(const json& node, std::set<std::string>& nodes, std::set<std::string>& buttons, int depth) {
    // Depth grows only when the walk enters another template, not per child, because a single
    // file's tree is finite while references between files can form a circle.
    if (!node.is_object() || depth > kMaxTemplateDepth) return;
    if (node.contains("name") && node["name"].is_string()) {
      const std::string name = node["name"];
      nodes.insert(name);
      // Buttons are added only beside the same name in nodes, so buttons stays a subset of nodes.
      if (CarriesButton(node)) buttons.insert(name);
    }
    if (node.contains("instance") && node["instance"].is_string()) AddTemplate(node["instance"], nodes, buttons, depth + 1);
    if (node.contains("components") && node["components"].is_array())
      for (const json& component : node["components"])
        if (component.contains("fields")) AddTemplatesIn(component["fields"], nodes, buttons, depth + 1);
    if (node.contains("children") && node["children"].is_array())
      for (const json& child : node["children"]) AddTree(child, nodes, buttons, depth);
  }

  void AddTemplate(const std::string& contentPath, std::set<std::string>& nodes, std::set<std::string>& buttons, int depth) {
    if (depth > kMaxTemplateDepth) return;
    const json file = Read(contentPath);
    if (file.is_object() && file.contains("root")) AddTree(file["root"], nodes, buttons, depth);
  }

  // The scene called `sceneName` in the project's scene list: its roots' names.
  void AddScene(const std::string& sceneName, std::set<std::string>& nodes, std::set<std::string>& buttons) {
    // The list is not left at the first match, so scenes that share a name all add theirs.
    for (const platform::SceneEntry& scene : content_.GetProject().scenes) {
      if (scene.name != sceneName) continue;
      const json file = Read(scene.file);
      if (file.is_object() && file.contains("roots") && file["roots"].is_array())
        for (const json& root : file["roots"]) AddTree(root, nodes, buttons, 0);
    }
  }

  // The step name of a scene's first root that carries a step.
  std::string SceneStepName(const std::string& sceneName) {
    for (const platform::SceneEntry& scene : content_.GetProject().scenes) {
      if (scene.name != sceneName) continue;
      const json file = Read(scene.file);
      if (!file.is_object() || !file.contains("roots") || !file["roots"].is_array()) return {};
      // Only the roots are asked, not their children, and the first one with a name decides.
      for (const json& root : file["roots"])
        if (std::string name = StepName(root); !name.empty()) return name;
    }
    return {};
  }

  // The analytics name of the step on `node`, else the node's name when it carries a step; "".
  static std::string StepName(const json& node) {
    // The first step component on the node settles the name; later ones are not looked at. An
    // empty result can mean that the node has no step, so callers need their own fallback.
    for (const json& component : Components(node)) {
      if (!IsA(component, "Sequence")) continue;
      const json fields = component.value("fields", json::object());
      if (fields.contains("analyticsName") && fields["analyticsName"].is_string() && !fields["analyticsName"].get<std::string>().empty())
        return fields["analyticsName"];
      return node.value("name", "");
    }
    return {};
  }

  // The scene a scene step loads ("" when none).
  static std::string LoadedScene(const json& node) {
    for (const json& component : Components(node)) {
      // A scene step without a usable scene name is passed over, and the search goes on to the
      // next component.
      if (!IsA(component, "SceneSequence")) continue;
      const json fields = component.value("fields", json::object());
      if (fields.contains("sceneName") && fields["sceneName"].is_string()) return fields["sceneName"];
    }
    return {};
  }

 private:
  static json Components(const json& node) {
    // Malformed or absent components become an empty array, so callers can loop without checks of
    // their own.
    if (!node.is_object() || !node.contains("components") || !node["components"].is_array()) return json::array();
    return node["components"];
  }
  static bool IsA(const json& component, const char* typeName) {
    if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) return false;
    // Asking the registry lets derived types count too; a type name that is not registered matches
    // nothing.
    const platform::TypeInfo* type = platform::Registry::Global().Find(component["type"].get<std::string>());
    return type && type->IsA(typeName);
  }
  static bool CarriesButton(const json& node) {
    for (const json& component : Components(node))
      if (IsA(component, ButtonWatch::kButtonType)) return true;
    return false;
  }
  // Templates named by string fields (option buttons, avatars and the like instantiated at run time).
  void AddTemplatesIn(const json& value, std::set<std::string>& nodes, std::set<std::string>& buttons, int depth) {
    // Fields can nest arrays and objects, so strings are searched for at every level:
    // "templates/a.json" is followed, "scenes/a.json" is not. The depth stays the same here
    // because the caller has already raised it.
    if (value.is_string()) {
      const std::string text = value;
      if (text.ends_with(".json") && text.starts_with("templates/")) AddTemplate(text, nodes, buttons, depth);
    } else if (value.is_structured()) {
      for (const json& element : value) AddTemplatesIn(element, nodes, buttons, depth);
    }
  }

  const platform::Content& content_;
  std::vector<std::string>& problems_;
};

}  // namespace

// Matches a step's own name and its aliases alike; when steps share a name, the earliest wins. The
// pointer leads into steps and holds only while that list is unchanged.
const StepNames* ScenarioNames::Find(const std::string& name) const {
  for (const StepNames& step : steps)
    for (const std::string& alias : step.names)
      if (alias == name) return &step;
  return nullptr;
}

// A step named "Ward" with the alias "Bedside", after one named "Intro", prints as "Intro, Ward
// (Bedside)". Steps whose file gave no names are left out.
std::string ScenarioNames::StepList() const {
  std::string list;
  for (const StepNames& step : steps) {
    if (step.names.empty()) continue;
    if (!list.empty()) list += ", ";
    list += step.names.front();
    for (size_t i = 1; i < step.names.size(); ++i) list += " (" + step.names[i] + ")";
  }
  return list;
}

ScenarioNames ReadScenarioNames(const platform::Content& content, const std::string& scenarioPath,
                                std::vector<std::string>& problems) {
  Collector collect(content, problems);
  ScenarioNames names;
  names.scenarioFile = scenarioPath;
  if (!content.GetProject().scenes.empty())
    collect.AddScene(content.GetProject().scenes.front().name, names.sharedNodes, names.sharedButtons);
  const json scenario = collect.Read(scenarioPath);
  // Without the scenario file there are no steps, but the shared names gathered so far are still
  // returned.
  if (scenario.is_null()) return names;
  const json fields = scenario.value("fields", json::object());
  if (!fields.contains("Sequences") || !fields["Sequences"].is_array()) {
    problems.push_back(scenarioPath + ": no \"Sequences\" array of step templates");
    return names;
  }
  for (const json& entry : fields["Sequences"]) {
    StepNames step;
    // An entry that is not a string leaves the file empty, which skips the reading below.
    step.file = entry.is_string() ? entry.get<std::string>() : std::string();
    const json file = step.file.empty() ? json(nullptr) : collect.Read(step.file);
    if (file.is_object() && file.contains("root")) {
      const json& root = file["root"];
      std::string own = Collector::StepName(root);
      // The step's own name goes in first, even if empty, because the comparison below and
      // StepList rely on front().
      step.names.push_back(own.empty() ? root.value("name", "") : own);
      collect.AddTree(root, step.nodes, step.buttons, 0);
      if (const std::string scene = Collector::LoadedScene(root); !scene.empty()) {
        // The step inside the loaded scene may go by another name; it becomes an alias unless it
        // equals the first, so no name is listed twice.
        if (std::string inner = collect.SceneStepName(scene); !inner.empty() && inner != step.names.front())
          step.names.push_back(inner);
        collect.AddScene(scene, step.nodes, step.buttons);
      }
    }
    // Added even when its file could not be used, so positions in steps match those in
    // "Sequences".
    names.steps.push_back(std::move(step));
  }
  return names;
}

}  // namespace quillfern::autopilot
