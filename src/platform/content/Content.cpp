/*
 * Turns a content folder of JSON files into live scenes, templates and shared assets, and reports
 * what is wrong with them. Content::Open reads the project first. A build then runs in two passes
 * over one BuildContext: BuildNode and ParseField create nodes and components and queue
 * "#Root/Path" references, and ResolveReferences links them once the roots exist. Nested templates
 * get a context of their own but share the error list and the node budget. Failures are appended
 * to a ContentErrors list rather than thrown, so callers judge a step by whether that list grew.
 */
#include "platform/content/Content.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/content/Registry.h"
#include "platform/core/JsonInput.h"
#include "platform/log/Log.h"

namespace platform {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// With file "scenes/a.json", pointer "/roots/0" and message "bad" this gives "scenes/a.json, at
// /roots/0: bad". An error about a whole file has an empty pointer and drops the middle part; one
// without a file starts with "content".
std::string ContentError::ToString() const {
  std::string where = file.empty() ? "content" : file;
  if (!pointer.empty()) where += ", at " + pointer;
  return where + ": " + message;
}

// The position in the list is the layer number, so with the default layers "Water" gives 4. If a
// name occurs twice the first position wins, and an unknown name gives -1, which ApplyNodeHeader
// turns into an error.
int Project::LayerIndex(const std::string& name) const {
  for (size_t i = 0; i < layers.size(); ++i)
    if (layers[i] == name) return int(i);
  return -1;
}

bool Project::HasScene(const std::string& name) const {
  for (auto& s : scenes)
    if (s.name == name) return true;
  return false;
}

// A template keeps its parsed JSON, not built nodes: each instance is built afresh from `root`,
// and `file` is the name its errors are reported under.
struct Template::Data {
  std::string file;
  Json root;
  std::string rootName;
};
// Constructor and destructor are defined below Data because creating and destroying it needs the
// complete type.
Template::Template() : data_(std::make_unique<Data>()) {}
Template::~Template() = default;
const std::string& Template::RootName() const { return data_->rootName; }

namespace {
// The first component on a template's root of the registered type `typeName` (or derived).
const Json* RootComponent(const Json& root, const std::string& typeName) {
  if (!root.is_object() || !root.contains("components") || !root["components"].is_array()) return nullptr;
  for (const Json& component : root["components"]) {
    // Malformed entries are passed over without a report. They have already had one chance to be
    // reported, when LoadTemplate built the template to check it.
    if (!component.is_object() || !component.contains("type") || !component["type"].is_string()) continue;
    const TypeInfo* type = Registry::Global().Find(component["type"].get<std::string>());
    if (type && type->IsA(typeName)) return &component;
  }
  return nullptr;
}
}  // namespace

bool Template::RootCarries(const std::string& typeName) const { return RootComponent(data_->root, typeName) != nullptr; }

// Reads the stored JSON without building a node. A field that the template leaves out gives
// nullopt, not the default the component type would have, and only the first matching component is
// consulted even if a later one has the field.
std::optional<std::string> Template::RootString(const std::string& componentType, const std::string& field) const {
  const Json* component = RootComponent(data_->root, componentType);
  if (!component || !component->contains("fields")) return std::nullopt;
  const Json& fields = (*component)["fields"];
  if (!fields.is_object() || !fields.contains(field) || !fields[field].is_string()) return std::nullopt;
  return fields[field].get<std::string>();
}

// Lets BuildInstance, a free function in the unnamed namespace, read a template's stored data.
struct TemplateAccess {
  static const Template::Data& Of(const Template& t) { return *t.data_; }
};

namespace {

// Deepest nesting of nodes, counted through nested templates; shipped content nests 5 deep, and
// every level is a call of the builder and of the node's destructor.
constexpr int kMaxNodeDepth = 100;
// Most nodes one build may make: templates that instance each other several times each would
// otherwise double the work with every level.
constexpr size_t kMaxNodesPerBuild = 100000;
// Ticks per second project.json may ask for.
constexpr double kMinFixedTickRate = 1, kMaxFixedTickRate = 1000;

// A function-local static is created on first use, so loaders may register during static
// initialization of other source files in whatever order those run.
std::map<std::type_index, Content::Loader>& Loaders() {
  static std::map<std::type_index, Content::Loader> loaders;
  return loaders;
}

// Returns a reference so that Open and the destructor can assign through it. The pointer does not
// own the content.
Content*& CurrentContent() {
  static Content* current = nullptr;
  return current;
}

// Names a JSON value for the "found ..." half of a message: 3 becomes "a number (3)" and "Mid"
// becomes "a string ("Mid")". Arrays and objects are named without their contents, which could be
// as long as the file.
std::string KindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean (" + j.dump() + ")";
    case Json::value_t::string: return "a string (" + j.dump() + ")";
    case Json::value_t::array: return "an array";
    case Json::value_t::object: return "an object";
    default: return "a number (" + j.dump() + ")";
  }
}

// Escapes a key for use in a JSON Pointer, where '/' separates the steps: "a/b~c" becomes
// "a~1b~0c". Going character by character in one pass keeps the '~' of a fresh "~1" from being
// escaped again.
std::string Escape(const std::string& key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

// One file being turned into objects: its errors, and the references to resolve once every node exists.
struct BuildContext {
  Content& content;
  std::string file;
  // Shared with nested template builds and asset loads, which append to the same list. Entries are
  // never removed during a build, so comparing the size before and after a step tells whether it
  // failed.
  ContentErrors& errors;
  const Project& project;
  std::vector<Node*> roots;  // the file's roots, for "#Root/..." paths

  // A reference waiting for its target. `address` points at the field inside the built object, so
  // that object must neither move nor be destroyed before ResolveReferences runs; for an array it
  // is the address of the whole array and `index` picks the element.
  struct PendingRef {
    const FieldInfo* field;
    void* address;
    long index;  // -1 for a single reference
    std::string path;
    std::string pointer;
  };
  // An event binding waiting for its target. `value` is JSON null and `arg` is empty when the file
  // does not give them.
  struct PendingBinding {
    Event<>* event;
    std::string target, method, pointer;
    Json value;
    std::string arg;
  };
  std::vector<PendingRef> refs;
  std::vector<PendingBinding> bindings;
  // Every component built from this file with its JSON pointer, for the registered checks.
  std::vector<std::pair<Component*, std::string>> components;

  // Shared by a build and the templates it instances.
  struct Budget {
    // `depth` goes up and down with the recursion, while `nodes` counts up over the whole build
    // and also includes nodes that failed after being counted.
    int depth = 0;
    size_t nodes = 0;
    bool spent = false;  // the node limit was reported; nothing more is built
  };
  Budget ownBudget;
  Budget* sharedBudget = nullptr;
  // Each nested context points at what Limits() of its parent returned, so however deep the
  // templates nest, they all count against the budget of the outermost context.
  Budget& Limits() { return sharedBudget ? *sharedBudget : ownBudget; }

  void Error(const std::string& pointer, const std::string& message) { errors.push_back({file, pointer, message}); }
  // Hands `ok` back so that a check can sit directly in a condition. A failed one reads, for
  // example, "expected a boolean, found a number (3)".
  bool Expect(bool ok, const std::string& pointer, const std::string& expected, const Json& found) {
    if (!ok) Error(pointer, "expected " + expected + ", found " + KindName(found));
    return ok;
  }
};

bool ReadJsonFile(const std::string& absolute, const std::string& file, Json& out, ContentErrors& errors) {
  std::error_code ec;
  const fs::file_status status = fs::status(absolute, ec);
  // Folders are told apart before the stream is looked at, because on some platforms opening a
  // folder for reading succeeds and only the read fails, which would surface as malformed JSON.
  if (!ec && fs::is_directory(status)) {
    errors.push_back({file, "", "is a folder (" + absolute + "), expected a JSON file"});
    return false;
  }
  std::ifstream in(absolute, std::ios::binary);
  if (ec || !fs::is_regular_file(status) || !in) {
    errors.push_back({file, "", "cannot open the file (" + absolute + ")" + (ec ? ": " + ec.message() : "")});
    return false;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  JsonProblem problem;
  if (!ParseJsonInput(buffer.str(), out, problem)) {
    errors.push_back({file, "", "malformed JSON: " + problem.message});
    return false;
  }
  return true;
}

// Formats numbers for messages with up to six significant digits: 1000 stays "1000" where
// std::to_string would write "1000.000000", and FLT_MAX becomes "3.40282e+38".
std::string Decimal(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// What a numeric field accepts, for checks and for the message that names it.
struct NumberRange {
  // The bounds are doubles for both kinds of field. The limits of int fit a double exactly, so
  // casting them back for the integer case loses nothing.
  double lo, hi;
  bool Holds(const Json& v, bool integer) const {
    return integer ? IsIntegerIn(v, (long long)lo, (long long)hi) : IsNumberIn(v, lo, hi);
  }
  std::string Text(bool integer) const {
    if (integer) return "an integer in " + std::to_string((long long)lo) + ".." + std::to_string((long long)hi);
    if (lo == -FLT_MAX && hi == FLT_MAX) return "a number within +-" + Decimal(FLT_MAX);
    return "a number in " + Decimal(lo) + ".." + Decimal(hi);
  }
};
// The JSON number 1e39 is a fine double but does not fit a float, and converting it would be
// undefined behaviour. This range stops it before get<float>() runs.
constexpr NumberRange kAnyFloat{-FLT_MAX, FLT_MAX};

// A declared range replaces the limits of the type instead of narrowing them, so it has to lie
// within int or float itself: the conversion that follows makes no further check.
NumberRange RangeOf(const FieldInfo& f, bool integer) {
  if (f.hasRange) return {f.minimum, f.maximum};
  return integer ? NumberRange{double(INT_MIN), double(INT_MAX)} : kAnyFloat;
}

// A value of something else is named as the wrong kind; a number outside the range with the range.
bool ExpectNumber(BuildContext& ctx, const Json& v, const std::string& ptr, const NumberRange& range, bool integer) {
  // For an integer field in 0..100, the value 2.5 gives "expected an integer, found a number
  // (2.5)", while 300 gives "expected an integer in 0..100, found a number (300)".
  if (!v.is_number() || (integer && !v.is_number_integer()))
    return ctx.Expect(false, ptr, integer ? "an integer" : "a number", v);
  return ctx.Expect(range.Holds(v, integer), ptr, range.Text(integer), v);
}

// Elements are stored as they pass, so a failure can leave the front of `out` written: [1, "x", 3]
// sets out[0] and stops. Callers that must not keep half a value parse into a local array first.
bool ParseFloats(BuildContext& ctx, const Json& j, const std::string& ptr, float* out, size_t n) {
  if (!ctx.Expect(j.is_array() && j.size() == n, ptr, "an array of " + std::to_string(n) + " numbers", j)) return false;
  for (size_t i = 0; i < n; ++i) {
    if (!ExpectNumber(ctx, j[i], ptr + "/" + std::to_string(i), kAnyFloat, false)) return false;
    out[i] = j[i].get<float>();
  }
  return true;
}

// Declared ahead because the two call each other: ApplyFields hands each value to ParseField,
// which calls ApplyFields again for the objects of a record array.
void ApplyFields(BuildContext& ctx, const TypeInfo& type, const Json& fields, const std::string& ptr,
                 const std::function<void*(const TypeInfo&)>& addressOf);

void ParseAssetValue(BuildContext& ctx, const FieldInfo& f, const Json& v, const std::string& ptr,
                     const std::function<void(std::shared_ptr<void>)>& assign) {
  // Null means "leave the field as the object's constructor set it"; nothing is assigned and
  // nothing reported.
  if (v.is_null()) return;
  if (!ctx.Expect(v.is_string(), ptr, "a content path (string) or null", v)) return;
  // LoadAsset gets ctx.file as the asking file and knows no pointer, so it reports path problems
  // against that file with an empty one. Remembering the size limits the fix-up below to errors
  // this load added. Problems inside the asset's own file keep their own position.
  size_t before = ctx.errors.size();
  auto asset = ctx.content.LoadAsset(f.assetType, v.get<std::string>(), ctx.errors, ctx.file);
  // Problems reported against this file (a missing or outside path) belong to this field.
  for (size_t i = before; i < ctx.errors.size(); ++i)
    if (ctx.errors[i].file == ctx.file && ctx.errors[i].pointer.empty()) ctx.errors[i].pointer = ptr;
  if (!asset) {
    // A load that fails without a message is still reported here. Otherwise the error count would
    // not change and the build would pass with the field silently unset.
    if (ctx.errors.size() == before) ctx.Error(ptr, "the asset " + v.dump() + " could not be loaded");
    return;
  }
  assign(asset);
}

// `a` is the address of the field as untyped memory, and f.kind alone decides what it is cast to,
// so a field must be registered with the kind that matches its C++ type. A wrong value is reported
// and the build goes on, so that one run can show further problems of the file.
void ParseField(BuildContext& ctx, const FieldInfo& f, void* a, const Json& v, const std::string& ptr) {
  switch (f.kind) {
    case FieldKind::Bool:
      if (ctx.Expect(v.is_boolean(), ptr, "a boolean", v)) *static_cast<bool*>(a) = v.get<bool>();
      break;
    case FieldKind::Int:
      if (ExpectNumber(ctx, v, ptr, RangeOf(f, true), true)) *static_cast<int*>(a) = v.get<int>();
      break;
    case FieldKind::Float:
      if (ExpectNumber(ctx, v, ptr, RangeOf(f, false), false)) *static_cast<float*>(a) = v.get<float>();
      break;
    case FieldKind::String:
      // Null empties a string, unlike null for a reference or an asset, which leaves the field as
      // it was.
      if (v.is_null()) static_cast<std::string*>(a)->clear();
      else if (ctx.Expect(v.is_string(), ptr, "a string", v)) *static_cast<std::string*>(a) = v.get<std::string>();
      break;
    // The components are written through the address of x as a plain float array, so Vec2 and Vec3
    // must hold x, y and z next to each other in that order.
    case FieldKind::Vec2: ParseFloats(ctx, v, ptr, &static_cast<Vec2*>(a)->x, 2); break;
    case FieldKind::Vec3: ParseFloats(ctx, v, ptr, &static_cast<Vec3*>(a)->x, 3); break;
    case FieldKind::Quat: {
      // Parsed into a local array so that a bad element leaves the rotation untouched instead of
      // combining it from half the angles.
      float e[3];
      if (ParseFloats(ctx, v, ptr, e, 3)) *static_cast<Quat*>(a) = math::Euler(e[0], e[1], e[2]);
      break;
    }
    case FieldKind::Color: {
      // Alpha starts at 1 for colours given with three numbers: [1, 0, 0] becomes (1, 0, 0, 1).
      // Every other shape is parsed as four numbers, so a wrong length is reported as "an array of
      // 4 numbers".
      float c[4] = {1, 1, 1, 1};
      if (v.is_array() && v.size() == 3) ParseFloats(ctx, v, ptr, c, 3);
      else if (ParseFloats(ctx, v, ptr, c, 4)) {}
      *static_cast<Color*>(a) = {c[0], c[1], c[2], c[3]};
      break;
    }
    case FieldKind::Enum: {
      // The names are gathered while searching, so the message can list them all if none matches:
      // "expected one of Low, High, found a string ("Mid")". The comparison is case-sensitive, and
      // the numeric value is not accepted in place of the name. The result is stored as an int, so
      // the enum needs int as its underlying type.
      std::string names;
      for (auto& [name, value] : f.enumValues) {
        if (v.is_string() && v.get<std::string>() == name) {
          *static_cast<int*>(a) = value;
          return;
        }
        names += (names.empty() ? "" : ", ") + name;
      }
      ctx.Error(ptr, "expected one of " + names + ", found " + KindName(v));
      break;
    }
    case FieldKind::ObjectRef:
      // Only the text is queued here, since the target may be a node further down the file that is
      // not built yet.
      if (v.is_null()) break;
      if (ctx.Expect(v.is_string() && v.get<std::string>().starts_with("#"), ptr, "a reference (\"#Root/Path\")", v))
        ctx.refs.push_back({&f, a, -1, v.get<std::string>(), ptr});
      break;
    case FieldKind::ObjectRefArray:
      if (!ctx.Expect(v.is_array(), ptr, "an array of references", v)) break;
      // The array gets its full size first, so null entries keep their place: ["#A", null, "#B"]
      // makes three elements and queues references for 0 and 2. References are queued by index,
      // not by element address.
      f.arrayResize(a, v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        std::string p = ptr + "/" + std::to_string(i);
        if (v[i].is_null()) continue;
        if (ctx.Expect(v[i].is_string() && v[i].get<std::string>().starts_with("#"), p, "a reference (\"#Root/Path\")", v[i]))
          ctx.refs.push_back({&f, a, long(i), v[i].get<std::string>(), p});
      }
      break;
    case FieldKind::Asset:
      ParseAssetValue(ctx, f, v, ptr, [&](std::shared_ptr<void> p) { f.setAsset(a, std::move(p)); });
      break;
    case FieldKind::AssetArray:
      if (!ctx.Expect(v.is_array(), ptr, "an array of content paths", v)) break;
      f.arrayResize(a, v.size());
      for (size_t i = 0; i < v.size(); ++i)
        ParseAssetValue(ctx, f, v[i], ptr + "/" + std::to_string(i),
                        [&](std::shared_ptr<void> p) { f.setAssetElement(a, i, std::move(p)); });
      break;
    case FieldKind::StringArray:
    case FieldKind::FloatArray:
    case FieldKind::IntArray: {
      if (!ctx.Expect(v.is_array(), ptr, "an array", v)) break;
      // All elements are checked before any is converted. `&=` does not short-circuit, so each bad
      // element gets its own error, and the field is either replaced as a whole or left alone.
      bool ok = true;
      for (size_t i = 0; i < v.size(); ++i) {
        std::string p = ptr + "/" + std::to_string(i);
        const bool integer = f.kind == FieldKind::IntArray;
        if (f.kind == FieldKind::StringArray) ok &= ctx.Expect(v[i].is_string(), p, "a string", v[i]);
        else ok &= ExpectNumber(ctx, v[i], p, RangeOf(f, integer), integer);
      }
      if (!ok) break;
      if (f.kind == FieldKind::StringArray) *static_cast<std::vector<std::string>*>(a) = v.get<std::vector<std::string>>();
      else if (f.kind == FieldKind::IntArray) *static_cast<std::vector<int>*>(a) = v.get<std::vector<int>>();
      else *static_cast<std::vector<float>*>(a) = v.get<std::vector<float>>();
      break;
    }
    case FieldKind::RecordArray: {
      if (!ctx.Expect(v.is_array(), ptr, "an array of objects", v)) break;
      const TypeInfo* record = Registry::Global().Find(f.recordType);
      if (!record) {
        ctx.Error(ptr, "the record type of this field is not registered");
        break;
      }
      // Resized once, before an element is filled. Applying the fields can queue addresses inside
      // an element for ResolveReferences, and a later resize could move the elements and leave
      // those addresses dangling.
      f.arrayResize(a, v.size());
      for (size_t i = 0; i < v.size(); ++i) {
        std::string p = ptr + "/" + std::to_string(i);
        if (!ctx.Expect(v[i].is_object(), p, "an object", v[i])) continue;
        void* element = f.recordElement(a, i);
        ApplyFields(ctx, *record, v[i], p, [element](const TypeInfo&) { return element; });
      }
      break;
    }
    case FieldKind::Event: {
      if (!ctx.Expect(v.is_array(), ptr, "an array of bindings", v)) break;
      for (size_t i = 0; i < v.size(); ++i) {
        std::string p = ptr + "/" + std::to_string(i);
        const Json& b = v[i];
        if (!ctx.Expect(b.is_object() && b.contains("target") && b["target"].is_string() && b.contains("method") &&
                            b["method"].is_string(),
                        p, "a binding {\"target\": \"#Path:Type\", \"method\": \"Name\"}", b))
          continue;
        // The binding keeps the event's address and copies of the JSON values, so it does not
        // depend on the parsed document later on.
        BuildContext::PendingBinding binding{static_cast<Event<>*>(a), b["target"].get<std::string>(),
                                             b["method"].get<std::string>(), p, b.value("value", Json()), ""};
        if (b.contains("arg")) {
          if (!ctx.Expect(b["arg"].is_string(), p + "/arg", "a node reference", b["arg"])) continue;
          binding.arg = b["arg"].get<std::string>();
        }
        ctx.bindings.push_back(std::move(binding));
      }
      break;
    }
  }
}

void ApplyFields(BuildContext& ctx, const TypeInfo& type, const Json& fields, const std::string& ptr,
                 const std::function<void*(const TypeInfo&)>& addressOf) {
  if (!ctx.Expect(fields.is_object(), ptr, "an object of fields", fields)) return;
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    std::string p = ptr + "/" + Escape(it.key());
    const TypeInfo* owner = nullptr;
    // FindField also yields the type that declares the field, which may be a base of `type`. The
    // field's address is computed from that type's part of the object, so addressOf must convert
    // to `owner`, not to `type`.
    const FieldInfo* f = type.FindField(it.key(), &owner);
    if (!f) {
      ctx.Error(p, "unknown field '" + it.key() + "' of " + type.name);
      continue;
    }
    void* object = addressOf(*owner);
    if (!object) {
      ctx.Error(p, "internal: no " + owner->name + " part in this " + type.name);
      continue;
    }
    ParseField(ctx, *f, f->address(object), it.value(), p);
  }
}

std::unique_ptr<Node> BuildNode(BuildContext& ctx, const Json& j, const std::string& ptr);

// Serves plain nodes and template instances alike. A key that is absent leaves the node as it is,
// so an instance with just "position" moves the template's root and keeps its name, layer and
// rotation.
bool ApplyNodeHeader(BuildContext& ctx, Node& node, const Json& j, const std::string& ptr) {
  if (j.contains("name")) {
    if (ctx.Expect(j["name"].is_string(), ptr + "/name", "a string", j["name"])) node.SetName(j["name"].get<std::string>());
  }
  if (j.contains("tag") && ctx.Expect(j["tag"].is_string(), ptr + "/tag", "a string", j["tag"]))
    node.SetTag(j["tag"].get<std::string>());
  if (j.contains("layer")) {
    const Json& l = j["layer"];
    // A name must be listed in the project, while an index from 0 to 31 is taken as it is, even
    // for a slot the project has not named.
    if (l.is_string()) {
      int index = ctx.project.LayerIndex(l.get<std::string>());
      if (index < 0) ctx.Error(ptr + "/layer", "expected a layer of project.json, found " + KindName(l));
      else node.SetLayer(index);
    } else if (ctx.Expect(IsIntegerIn(l, 0, 31), ptr + "/layer", "a layer name or an index 0..31", l)) {
      node.SetLayer(l.get<int>());
    }
  }
  if (j.contains("active") && ctx.Expect(j["active"].is_boolean(), ptr + "/active", "a boolean", j["active"]))
    node.SetActive(j["active"].get<bool>());
  // One buffer serves the three vectors. Each setter runs only after ParseFloats filled all three
  // numbers, so a failed or partial parse never reaches the node.
  float v[3];
  if (j.contains("position") && ParseFloats(ctx, j["position"], ptr + "/position", v, 3)) node.SetLocalPosition({v[0], v[1], v[2]});
  if (j.contains("rotation") && ParseFloats(ctx, j["rotation"], ptr + "/rotation", v, 3)) node.SetLocalRotation(math::Euler(v[0], v[1], v[2]));
  if (j.contains("scale") && ParseFloats(ctx, j["scale"], ptr + "/scale", v, 3)) node.SetLocalScale({v[0], v[1], v[2]});
  return true;
}

std::unique_ptr<Node> BuildInstance(BuildContext& ctx, const Json& j, const std::string& ptr);

void BuildComponents(BuildContext& ctx, Node& node, const Json& list, const std::string& ptr) {
  if (!ctx.Expect(list.is_array(), ptr, "an array of components", list)) return;
  for (size_t i = 0; i < list.size(); ++i) {
    std::string p = ptr + "/" + std::to_string(i);
    const Json& cj = list[i];
    if (!ctx.Expect(cj.is_object() && cj.contains("type") && cj["type"].is_string(), p,
                    "a component {\"type\": \"Name\", \"fields\": {...}}", cj))
      continue;
    std::string typeName = cj["type"].get<std::string>();
    const TypeInfo* type = Registry::Global().Find(typeName);
    // The name may belong to a registered asset or record, or to a type without a factory, so
    // being registered is not enough.
    if (!type || !type->isComponent || !type->makeComponent) {
      ctx.Error(p + "/type", "expected a registered component type, found \"" + typeName + "\"");
      continue;
    }
    std::unique_ptr<Component> made = type->makeComponent();
    // The raw pointer is taken before ownership moves to the node. The code below, the queued
    // field addresses and ctx.components rely on the node keeping the component alive until the
    // references are resolved and the checks have run.
    Component* component = made.get();
    node.AddComponent(std::move(made), typeName, false);
    ctx.components.emplace_back(component, p);
    if (cj.contains("enabled") && ctx.Expect(cj["enabled"].is_boolean(), p + "/enabled", "a boolean", cj["enabled"]))
      component->SetEnabled(cj["enabled"].get<bool>());
    if (cj.contains("fields"))
      ApplyFields(ctx, *type, cj["fields"], p + "/fields",
                  [component](const TypeInfo& owner) { return owner.fromComponent(component); });
    // Misspelt keys are errors, not ignored: "enable" in place of "enabled" would otherwise leave
    // the component in its default state without a word.
    for (auto it = cj.begin(); it != cj.end(); ++it)
      if (it.key() != "type" && it.key() != "fields" && it.key() != "enabled")
        ctx.Error(p + "/" + Escape(it.key()), "unknown key '" + it.key() + "' (a component has type, enabled, fields)");
  }
}

std::unique_ptr<Node> BuildNode(BuildContext& ctx, const Json& j, const std::string& ptr);

// Counts a node against the build's limits; false (reported once) when it would pass one.
bool TakeNode(BuildContext& ctx, const std::string& ptr) {
  BuildContext::Budget& budget = ctx.Limits();
  // Once a limit was passed, the remaining nodes of the build are refused without a message, so a
  // runaway build ends with one error instead of thousands.
  if (budget.spent) return false;
  // The root is taken at depth 0, so levels 0 to 99 fit and a node on the 101st level is refused.
  if (budget.depth >= kMaxNodeDepth) {
    ctx.Error(ptr, "nodes nest deeper than " + std::to_string(kMaxNodeDepth) + " levels (nested templates included)");
    budget.spent = true;
    return false;
  }
  // The count is raised before the test: node 100000 still passes and 100001 does not.
  if (++budget.nodes > kMaxNodesPerBuild) {
    ctx.Error(ptr, "more than " + std::to_string(kMaxNodesPerBuild) +
                       " nodes in one build: templates instance each other too many times");
    budget.spent = true;
    return false;
  }
  return true;
}

std::unique_ptr<Node> BuildNodeBody(BuildContext& ctx, const Json& j, const std::string& ptr) {
  if (!ctx.Expect(j.is_object(), ptr, "a node object", j)) return nullptr;
  // Handled before the name check, as an instance may leave out its name and keep the one of the
  // template's root.
  if (j.contains("instance")) return BuildInstance(ctx, j, ptr);
  if (!ctx.Expect(j.contains("name") && j["name"].is_string(), ptr + "/name", "a node name (string)",
                  j.contains("name") ? j["name"] : Json()))
    return nullptr;
  auto node = std::make_unique<Node>(j["name"].get<std::string>());
  ApplyNodeHeader(ctx, *node, j, ptr);
  static const char* known[] = {"name", "tag", "layer", "active", "position", "rotation", "scale", "components", "children"};
  for (auto it = j.begin(); it != j.end(); ++it)
    if (std::find(std::begin(known), std::end(known), it.key()) == std::end(known))
      ctx.Error(ptr + "/" + Escape(it.key()), "unknown key '" + it.key() + "' of a node");
  if (j.contains("components")) BuildComponents(ctx, *node, j["components"], ptr + "/components");
  if (j.contains("children")) {
    const Json& children = j["children"];
    // A child that fails is left out and its siblings are still built, so their errors show up in
    // the same run. The recorded error makes the caller discard the incomplete tree.
    if (ctx.Expect(children.is_array(), ptr + "/children", "an array of nodes", children))
      for (size_t i = 0; i < children.size(); ++i)
        if (auto child = BuildNode(ctx, children[i], ptr + "/children/" + std::to_string(i)))
          node->AdoptChild(std::move(child), false);
  }
  return node;
}

std::unique_ptr<Node> BuildNode(BuildContext& ctx, const Json& j, const std::string& ptr) {
  if (!TakeNode(ctx, ptr)) return nullptr;
  BuildContext::Budget& budget = ctx.Limits();
  // The depth is raised around the body alone, so the early returns inside BuildNodeBody all pass
  // the matching decrement.
  ++budget.depth;
  auto node = BuildNodeBody(ctx, j, ptr);
  --budget.depth;
  return node;
}

// Splits a reference such as "#Room/Desk/Lamp:Light": the leading '#' is dropped, "Light" goes to
// componentType, "Room" selects the root and "Desk/Lamp" is looked up below it. With a null
// componentType the part after the colon is ignored.
Node* ResolvePath(BuildContext& ctx, const std::string& path, std::string* componentType) {
  std::string body = path.substr(1);
  size_t colon = body.find(':');
  if (colon != std::string::npos) {
    if (componentType) *componentType = body.substr(colon + 1);
    body = body.substr(0, colon);
  }
  size_t slash = body.find('/');
  std::string rootName = body.substr(0, slash);
  // Root names need not be unique. If the rest of the path is missing under the first root of that
  // name, the next one with the same name is tried; a path that is just a root name takes the
  // first.
  for (Node* root : ctx.roots) {
    if (root->Name() != rootName) continue;
    if (slash == std::string::npos) return root;
    if (Node* n = root->Find(body.substr(slash + 1))) return n;
  }
  return nullptr;
}

Object* ResolveObject(BuildContext& ctx, const std::string& path, RefTarget target, const std::string& pointer) {
  std::string componentType;
  Node* node = ResolvePath(ctx, path, &componentType);
  if (!node) {
    ctx.Error(pointer, "dangling reference: no node at " + path);
    return nullptr;
  }
  // Without ":Type" the reference means the node itself, which is refused for a field that asks
  // for a component.
  if (componentType.empty()) {
    if (target == RefTarget::Component) {
      ctx.Error(pointer, "expected a component reference (\"#Path:Type\"), found the node " + path);
      return nullptr;
    }
    return node;
  }
  // Takes the first component that is of the named type or derives from it, so a reference may
  // name a base type.
  for (auto& c : node->Components()) {
    const TypeInfo* t = Registry::Global().TypeOf(*c);
    if (t && t->IsA(componentType)) return c.get();
  }
  ctx.Error(pointer, "dangling reference: the node at " + path.substr(0, path.find(':')) + " has no " + componentType);
  return nullptr;
}

// Call this once per context, after the file's roots are built and stored in ctx.roots. The queues
// are not emptied, so a second call would add each event binding again. An unresolved entry is
// reported and skipped, leaving its field as it was.
void ResolveReferences(BuildContext& ctx) {
  for (auto& r : ctx.refs) {
    Object* o = ResolveObject(ctx, r.path, r.field->refTarget, r.pointer);
    if (!o) continue;
    if (!r.field->accepts(o)) {
      ctx.Error(r.pointer, "expected a reference to " + Registry::Global().NameOf(r.field->refType) + ", found " + r.path);
      continue;
    }
    if (r.index < 0) r.field->setRef(r.address, o);
    else r.field->setElement(r.address, size_t(r.index), o);
  }
  for (auto& b : ctx.bindings) {
    Object* target = ResolveObject(ctx, b.target, RefTarget::Any, b.pointer + "/target");
    if (!target) continue;
    Ref<Node> arg;
    if (!b.arg.empty()) {
      Node* a = ResolvePath(ctx, b.arg, nullptr);
      if (!a) {
        ctx.Error(b.pointer + "/arg", "dangling reference: no node at " + b.arg);
        continue;
      }
      arg = a;
    }
    if (auto* node = dynamic_cast<Node*>(target)) {
      // A node offers no registered methods to bindings; switching it on or off is the one
      // supported call, and the boolean is fixed when the file is built.
      if (b.method != "SetActive" || !b.value.is_boolean()) {
        ctx.Error(b.pointer, "a binding to a node calls \"SetActive\" with a boolean \"value\"");
        continue;
      }
      // The handler holds a Ref instead of a raw pointer and tests it whenever the event fires, so
      // it does nothing once the Ref is empty.
      Ref<Node> ref(node);
      bool value = b.value.get<bool>();
      b.event->Add([ref, value] {
        if (ref) ref->SetActive(value);
      });
      continue;
    }
    // ResolveObject returns either the node or one of its components, so what is not a Node here
    // can be cast statically.
    auto* component = static_cast<Component*>(target);
    const TypeInfo* type = Registry::Global().TypeOf(*component);
    const TypeInfo* owner = nullptr;
    // The method may be declared by a base type. `owner` receives that type, and its fromComponent
    // later turns the component into the part that the call expects.
    const MethodInfo* method = type ? type->FindMethod(b.method, &owner) : nullptr;
    if (!method) {
      ctx.Error(b.pointer + "/method", "no bindable method '" + b.method + "' on " + (type ? type->name : "this component"));
      continue;
    }
    // Both mismatches are errors: a method that takes a node without "arg", and "arg" for a method
    // that takes none.
    if (method->takesNode != !b.arg.empty()) {
      ctx.Error(b.pointer, method->takesNode ? "'" + b.method + "' takes a node: add \"arg\"" : "'" + b.method + "' takes no argument");
      continue;
    }
    Ref<Component> ref(component);
    auto call = method->call;
    auto from = owner->fromComponent;
    b.event->Add([ref, call, from, arg] {
      if (ref) call(from(ref.Get()), arg.Get());
    });
  }
}

std::unique_ptr<Node> BuildInstance(BuildContext& ctx, const Json& j, const std::string& ptr) {
  if (!ctx.Expect(j["instance"].is_string(), ptr + "/instance", "a template path", j["instance"])) return nullptr;
  const size_t before = ctx.errors.size();
  auto tmpl = ctx.content.LoadTemplate(j["instance"].get<std::string>(), ctx.errors);
  if (!tmpl) {
    // LoadTemplate reports a circle or too deep nesting against the file being built, without a
    // position. Those errors get this instance's pointer, while errors inside the template keep
    // their own file and position.
    for (size_t i = before; i < ctx.errors.size(); ++i)
      if (ctx.errors[i].file == ctx.file && ctx.errors[i].pointer.empty()) ctx.errors[i].pointer = ptr + "/instance";
    if (ctx.errors.size() == before)
      ctx.Error(ptr + "/instance", "the template " + j["instance"].dump() + " could not be loaded");
    return nullptr;
  }
  const auto& data = TemplateAccess::Of(*tmpl);
  // The template gets its own context, so its errors name its own file and its "#Root/..." paths
  // are searched under its own root, not among the nodes of the surrounding file.
  BuildContext inner{ctx.content, data.file, ctx.errors, ctx.project, {}, {}, {}};
  inner.sharedBudget = &ctx.Limits();
  --inner.sharedBudget->depth;  // the instance node and its template's root are one node
  auto node = BuildNode(inner, data.root, "/root");
  ++inner.sharedBudget->depth;
  if (!node) return nullptr;
  // The template's references are resolved before the instance's header is applied, because the
  // header may rename the root. With root "Door" and instance name "FrontDoor", the template's
  // "#Door/Hinge" is still found here, while the surrounding file refers to "#FrontDoor/Hinge".
  inner.roots = {node.get()};
  ResolveReferences(inner);
  ApplyNodeHeader(ctx, *node, j, ptr);
  return node;
}

// A registered check's view of one object: its file and pointer, and the list its problems join.
class FileCheck : public ContentCheck {
 public:
  FileCheck(std::string file, std::string pointer, ContentErrors& errors)
      : file_(std::move(file)), pointer_(std::move(pointer)), errors_(errors) {}
  const std::string& File() const override { return file_; }
  const std::string& Pointer() const override { return pointer_; }
  // A check may report against another file or position than its own object's. Overriding this
  // overload hides the base's others, so the using-declaration brings them back.
  void Error(const std::string& file, const std::string& pointer, const std::string& message) override {
    errors_.push_back({file, pointer, message});
  }
  using ContentCheck::Error;

 private:
  std::string file_, pointer_;
  ContentErrors& errors_;
};

// Runs the checks that `type` and its bases registered on one object; `address` turns the
// object into the part each registered type declares.
void RunChecks(const TypeInfo* type, const std::function<void*(const TypeInfo&)>& address, ContentCheck& check) {
  // Goes from the most derived type up to its bases. A type without a check, or one for which no
  // address is available, is skipped.
  for (const TypeInfo* t = type; t; t = t->Base())
    if (t->check)
      if (void* object = address(*t)) t->check(object, check);
}

// Covers the components written in this file. Those that came from nested templates were recorded
// in the inner contexts and are checked when ValidateAll visits the template's own file.
void CheckComponents(BuildContext& ctx) {
  for (auto& [component, pointer] : ctx.components) {
    FileCheck check(ctx.file, pointer, ctx.errors);
    RunChecks(Registry::Global().TypeOf(*component),
              [c = component](const TypeInfo& t) { return t.fromComponent ? t.fromComponent(c) : nullptr; }, check);
  }
}

}  // namespace

// Holds successful loads only. A broken file is read and reported again on each request.
struct Content::Cache {
  // Keyed by requested type and path. The pointer already refers to the part of the object that
  // has the requested type, so an entry must not be used for another type.
  std::map<std::string, std::shared_ptr<void>> assets;
  std::map<std::string, std::shared_ptr<Template>> templates;
  std::vector<std::string> loading;           // asset paths being loaded, to stop cycles
  std::vector<std::string> loadingTemplates;  // templates being checked, to stop self-instancing
};

Content::~Content() {
  // Another Content may have been opened since and become the current one; destroying this one
  // must not clear that.
  if (CurrentContent() == this) CurrentContent() = nullptr;
}

Content* Content::Current() { return CurrentContent(); }

// Registering a type again replaces its loader. LoadAsset looks here before it tries the JSON
// record form, so a loader takes precedence over it.
void Content::RegisterLoader(std::type_index type, Loader loader) { Loaders()[type] = std::move(loader); }

void Content::Report(const ContentErrors& errors) {
  for (auto& e : errors) Log::Error(e.ToString());
}

// Returns null only if project.json cannot be read or is not an object. Other problems are added
// to `errors` while the affected setting keeps its default, so a caller has to look at the list
// even when it gets a content.
std::unique_ptr<Content> Content::Open(const std::string& folder, ContentErrors& errors) {
  std::unique_ptr<Content> content(new Content());
  content->cache_ = std::make_unique<Cache>();
  std::error_code ec;
  // Stored in canonical form because Resolve compares canonical paths with it as text.
  content->folder_ = fs::weakly_canonical(fs::absolute(folder), ec).string();
  Json j;
  if (!ReadJsonFile(content->Resolve("project.json"), "project.json", j, errors)) return nullptr;
  BuildContext ctx{*content, "project.json", errors, content->project_, {}, {}, {}};
  if (!ctx.Expect(j.is_object(), "", "an object", j)) return nullptr;
  Project& p = content->project_;
  // An entry that is not a string still takes a slot, as an empty name, so the layers after it
  // keep their numbers: in ["A", null, "B"] the layer B is 2.
  if (j.contains("layers") && ctx.Expect(j["layers"].is_array(), "/layers", "an array of layer names", j["layers"]))
    for (auto& l : j["layers"]) p.layers.push_back(l.is_string() ? l.get<std::string>() : "");
  if (p.layers.empty()) p.layers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
  if (j.contains("fixedTickRate") &&
      ctx.Expect(IsNumberIn(j["fixedTickRate"], kMinFixedTickRate, kMaxFixedTickRate), "/fixedTickRate",
                 "a number of ticks per second in " + Decimal(kMinFixedTickRate) + ".." + Decimal(kMaxFixedTickRate),
                 j["fixedTickRate"]))
    p.fixedTickRate = j["fixedTickRate"].get<double>();
  if (j.contains("defaultScenario") && ctx.Expect(j["defaultScenario"].is_string(), "/defaultScenario", "a content path", j["defaultScenario"]))
    p.defaultScenario = j["defaultScenario"].get<std::string>();
  if (ctx.Expect(j.contains("scenes") && j["scenes"].is_array() && !j["scenes"].empty(), "/scenes",
                 "a non-empty array of scenes", j.contains("scenes") ? j["scenes"] : Json())) {
    const Json& scenes = j["scenes"];
    for (size_t i = 0; i < scenes.size(); ++i) {
      std::string ptr = "/scenes/" + std::to_string(i);
      const Json& s = scenes[i];
      if (!ctx.Expect(s.is_object() && s.contains("name") && s["name"].is_string() && s.contains("file") && s["file"].is_string(),
                      ptr, "{\"name\": \"...\", \"file\": \"scenes/....json\"}", s))
        continue;
      p.scenes.push_back({s["name"].get<std::string>(), s["file"].get<std::string>()});
    }
  }
  // Set last, so a failed Open leaves the previous current content in place.
  CurrentContent() = content.get();
  return content;
}

std::string Content::Resolve(const std::string& contentPath) const {
  // Leading slashes are removed because joining a folder with an absolute path would discard the
  // folder.
  std::string relative = contentPath;
  while (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  fs::path full = fs::path(folder_) / relative;
  std::error_code ec;
  // Resolves ".." and symbolic links, also for a path whose last parts do not exist yet, so the
  // comparison below sees where the path really ends up.
  fs::path normal = fs::weakly_canonical(full, ec);
  if (ec) normal = full.lexically_normal();
  std::string s = normal.string();
  // The added "/" matters: with the folder "/data/content", the path "/data/content2/a.json"
  // starts with the same text but lies outside. An empty result means the path leaves the folder,
  // and callers test for it.
  if (s != folder_ && !s.starts_with(folder_ + "/")) return {};
  return s;
}

std::shared_ptr<Template> Content::LoadTemplate(const std::string& contentPath, ContentErrors& errors) {
  // The key is the path as written, so "a.json" and "/a.json" are loaded and stored separately.
  if (auto it = cache_->templates.find(contentPath); it != cache_->templates.end()) return it->second;
  std::string absolute = Resolve(contentPath);
  if (absolute.empty()) {
    errors.push_back({contentPath, "", "the path leaves the content folder"});
    return nullptr;
  }
  auto& loading = cache_->loadingTemplates;
  // Finding the path on the stack means its check is still running further up. If a instances b
  // and b instances a, the chain reads "a -> b -> a" and the error goes to b.
  if (auto at = std::find(loading.begin(), loading.end(), contentPath); at != loading.end()) {
    std::string chain;
    for (auto it = at; it != loading.end(); ++it) chain += *it + " -> ";
    // Reported against the template that closes the circle, at its instance.
    errors.push_back({loading.back(), "", "the template " + contentPath + " instances itself (" + chain + contentPath + ")"});
    return nullptr;
  }
  // Each file's check starts with a fresh node budget, so the depth limit in TakeNode does not
  // bound the recursion from file to file. This does.
  if (loading.size() >= size_t(kMaxNodeDepth)) {
    errors.push_back({loading.back(), "", "templates nest more than " + std::to_string(kMaxNodeDepth) + " files deep"});
    return nullptr;
  }
  Json j;
  if (!ReadJsonFile(absolute, contentPath, j, errors)) return nullptr;
  if (!j.is_object() || !j.contains("root") || !j["root"].is_object()) {
    errors.push_back({contentPath, "", "expected a template {\"root\": {node}}, found " + KindName(j)});
    return nullptr;
  }
  // Build once to check it; instances are built again from the JSON.
  size_t before = errors.size();
  BuildContext ctx{*this, contentPath, errors, project_, {}, {}, {}};
  // The path is on the stack exactly while the nodes are built, as that is when nested instances
  // call LoadTemplate again.
  loading.push_back(contentPath);
  auto probe = BuildNode(ctx, j["root"], "/root");
  loading.pop_back();
  if (probe) {
    ctx.roots = {probe.get()};
    ResolveReferences(ctx);
  }
  // Errors from nested templates and assets count too, so a template is stored only if everything
  // it uses was built without an error.
  if (errors.size() != before || !probe) return nullptr;
  auto tmpl = std::make_shared<Template>();
  tmpl->SetAssetPath(contentPath);
  tmpl->data_->file = contentPath;
  tmpl->data_->root = std::move(j["root"]);
  // Taken from the built node, not from the JSON: a root that is itself an instance may have no
  // "name" and take it from the nested template.
  tmpl->data_->rootName = probe->Name();
  cache_->templates[contentPath] = tmpl;
  return tmpl;
}

std::shared_ptr<void> Content::LoadAsset(std::type_index type, const std::string& contentPath, ContentErrors& errors,
                                         const std::string& fromFile) {
  std::string key = std::string(type.name()) + "|" + contentPath;
  if (auto it = cache_->assets.find(key); it != cache_->assets.end()) return it->second;
  // A missing or outside path is the fault of the file that asks, so it is reported there; without
  // one, as in ValidateAll, the asset's own path is used. Errors in the asset's contents are
  // reported against the asset.
  std::string origin = fromFile.empty() ? contentPath : fromFile;
  std::string absolute = Resolve(contentPath);
  if (absolute.empty()) {
    errors.push_back({origin, "", "the asset path " + contentPath + " leaves the content folder"});
    return nullptr;
  }
  std::error_code ec;
  if (!fs::exists(absolute, ec)) {
    const std::string why = ec ? ec.message() : "no file " + absolute;
    errors.push_back({origin, "", "missing asset " + contentPath + " (" + why + ")"});
    return nullptr;
  }
  // Templates are kept in the template cache by LoadTemplate, not in `assets`.
  if (type == std::type_index(typeid(Template))) return LoadTemplate(contentPath, errors);
  if (auto loader = Loaders().find(type); loader != Loaders().end()) {
    std::string error;
    auto media = loader->second(absolute, error);
    if (!media) errors.push_back({contentPath, "", error.empty() ? "cannot be loaded" : error});
    else cache_->assets[key] = media;
    return media;
  }
  const TypeInfo* expected = Registry::Global().Find(type);
  if (!expected || !expected->isAsset) {
    errors.push_back({origin, "", "no loader for assets of type " + Registry::Global().NameOf(type)});
    return nullptr;
  }
  // The asset is still being filled further up the call stack, either directly or through other
  // assets, and so is not in the cache yet.
  if (std::find(cache_->loading.begin(), cache_->loading.end(), contentPath) != cache_->loading.end()) {
    errors.push_back({contentPath, "", "the asset refers to itself"});
    return nullptr;
  }
  if (cache_->loading.size() >= size_t(kMaxNodeDepth)) {
    errors.push_back({origin, "", "assets refer to each other more than " + std::to_string(kMaxNodeDepth) + " files deep"});
    return nullptr;
  }
  Json j;
  if (!ReadJsonFile(absolute, contentPath, j, errors)) return nullptr;
  BuildContext ctx{*this, contentPath, errors, project_, {}, {}, {}};
  if (!ctx.Expect(j.is_object() && j.contains("type") && j["type"].is_string(), "", "{\"type\": \"...\", \"fields\": {...}}", j))
    return nullptr;
  const TypeInfo* actual = Registry::Global().Find(j["type"].get<std::string>());
  // The file may name a type derived from the requested one. A type that does not derive from it
  // is refused, since the caller will use the result as the requested type.
  if (!actual || !actual->isAsset || !actual->makeAsset || !actual->IsA(expected->name)) {
    ctx.Error("/type", "expected " + expected->name + ", found " + j["type"].dump());
    return nullptr;
  }
  size_t before = errors.size();
  // On the stack while the fields are applied, because that is where assets named by this one are
  // loaded through the same function.
  cache_->loading.push_back(contentPath);
  std::shared_ptr<Asset> asset = actual->makeAsset();
  asset->SetAssetPath(contentPath);
  if (j.contains("fields"))
    ApplyFields(ctx, *actual, j["fields"], "/fields", [&](const TypeInfo& owner) { return owner.fromAsset(asset.get()); });
  cache_->loading.pop_back();
  // An asset has no node tree to search, so queued references could never be resolved; they are
  // reported instead of being dropped.
  if (!ctx.refs.empty() || !ctx.bindings.empty()) ctx.Error("/fields", "an asset cannot refer to scene nodes");
  // The checks run only on an object whose fields were all read without an error, so they do not
  // report follow-up problems of a bad value.
  if (errors.size() == before) {
    FileCheck check(contentPath, "", errors);
    RunChecks(actual, [a = asset.get()](const TypeInfo& t) { return t.fromAsset ? t.fromAsset(a) : nullptr; }, check);
  }
  if (errors.size() != before) return nullptr;
  std::vector<FieldProblem> problems;
  for (const TypeInfo* t = actual; t; t = t->Base())
    for (const AssetCheck& check : Registry::Global().ChecksOf(t->name)) check(t->fromAsset(asset.get()), problems);
  for (const FieldProblem& problem : problems) ctx.Error("/fields/" + problem.field, problem.message);
  if (!problems.empty()) return nullptr;
  // Callers cast to the expected type, so hand out the pointer to that part of the object.
  std::shared_ptr<void> typed(asset, expected->fromAsset(asset.get()));
  // `typed` shares ownership with `asset`, so the whole object stays alive while a caller holds
  // only the part it asked for.
  cache_->assets[key] = typed;
  return typed;
}

Node* Content::Instantiate(const Template& tmpl, Node* parent) {
  ContentErrors errors;
  BuildContext ctx{*this, tmpl.data_->file, errors, project_, {}, {}, {}};
  auto node = BuildNode(ctx, tmpl.data_->root, "/root");
  if (node) {
    ctx.roots = {node.get()};
    ResolveReferences(ctx);
  }
  // All or nothing: with a single error the node tree is destroyed on return, the errors are
  // logged and the caller gets null.
  if (!node || !errors.empty()) {
    Report(errors);
    return nullptr;
  }
  if (parent) return &parent->AdoptChild(std::move(node), true);
  // Without a parent the node becomes a root of the active scene, and a scene is created if there
  // is none. The returned pointer does not own the node.
  Scene* scene = Engine::Current().ActiveScene();
  if (!scene) scene = &Engine::Current().CreateScene("Runtime");
  return &scene->AddRoot(std::move(node), true);
}

std::string Content::SceneName(int index) const {
  return index >= 0 && index < SceneCount() ? project_.scenes[size_t(index)].name : std::string();
}

bool Content::BuildScene(int index, Scene& scene) {
  // The index is not checked here, so it must lie in 0..SceneCount()-1.
  const SceneEntry& entry = project_.scenes[size_t(index)];
  ContentErrors errors;
  std::string absolute = Resolve(entry.file);
  Json j;
  if (absolute.empty()) errors.push_back({entry.file, "", "the scene path leaves the content folder"});
  else if (ReadJsonFile(absolute, entry.file, j, errors)) {
    BuildContext ctx{*this, entry.file, errors, project_, {}, {}, {}};
    if (ctx.Expect(j.is_object() && j.contains("roots") && j["roots"].is_array(), "", "a scene {\"roots\": [...]}", j)) {
      // The roots stay in this local list until the references are resolved, and move to the scene
      // only if there was no error, so a failed build leaves `scene` untouched.
      std::vector<std::unique_ptr<Node>> roots;
      for (size_t i = 0; i < j["roots"].size(); ++i)
        if (auto n = BuildNode(ctx, j["roots"][i], "/roots/" + std::to_string(i))) roots.push_back(std::move(n));
      for (auto& r : roots) ctx.roots.push_back(r.get());
      ResolveReferences(ctx);
      if (errors.empty())
        for (auto& r : roots) scene.AddRoot(std::move(r), false);
    }
  }
  Report(errors);
  return errors.empty();
}

ContentErrors Content::ValidateAll() {
  ContentErrors errors;
  Engine* engine = Engine::HasCurrent() ? &Engine::Current() : nullptr;
  std::unique_ptr<Engine> scratch;
  // Declared before the nodes of both loops, so the temporary engine outlives everything built
  // here.
  if (!engine) scratch = std::make_unique<Engine>();
  for (auto& entry : project_.scenes) {
    std::string absolute = Resolve(entry.file);
    Json j;
    if (absolute.empty()) {
      errors.push_back({entry.file, "", "the scene path leaves the content folder"});
      continue;
    }
    if (!ReadJsonFile(absolute, entry.file, j, errors)) continue;
    BuildContext ctx{*this, entry.file, errors, project_, {}, {}, {}};
    if (!ctx.Expect(j.is_object() && j.contains("roots") && j["roots"].is_array(), "", "a scene {\"roots\": [...]}", j)) continue;
    std::vector<std::unique_ptr<Node>> roots;
    for (size_t i = 0; i < j["roots"].size(); ++i)
      if (auto n = BuildNode(ctx, j["roots"][i], "/roots/" + std::to_string(i))) roots.push_back(std::move(n));
    for (auto& r : roots) ctx.roots.push_back(r.get());
    ResolveReferences(ctx);
    // Must run while `roots` is alive, as ctx.components holds raw pointers into those nodes.
    CheckComponents(ctx);
  }
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // A separate error code, so an entry that cannot be queried is skipped without ending the
    // walk, which stops when `ec` is set.
    std::error_code entry;
    if (!it->is_regular_file(entry) || it->path().extension() != ".json") continue;
    std::string rel = it->path().lexically_relative(folder_).string();
    if (rel == "project.json") continue;
    Json j;
    if (!ReadJsonFile(it->path().string(), rel, j, errors)) continue;
    // Files are sorted by shape: a "root" key makes a template, a "type" string an asset. Other
    // JSON files only have to parse.
    if (j.is_object() && j.contains("root")) {
      if (!LoadTemplate(rel, errors)) continue;
      // The checks look at the built nodes, so build the template once more for them.
      BuildContext ctx{*this, rel, errors, project_, {}, {}, {}};
      if (auto probe = BuildNode(ctx, j["root"], "/root")) {
        ctx.roots = {probe.get()};
        ResolveReferences(ctx);
        CheckComponents(ctx);
      }
    }
    else if (j.is_object() && j.contains("type") && j["type"].is_string()) {
      const TypeInfo* t = Registry::Global().Find(j["type"].get<std::string>());
      if (!t || !t->isAsset) errors.push_back({rel, "/type", "expected a registered asset type, found " + j["type"].dump()});
      else LoadAsset(t->type, rel, errors, "");
    }
  }
  // A broken asset that several files use is reported by each load; say each problem once.
  ContentErrors unique;
  // Keeps the first of each set of equal errors, in the order found. Two errors are the same only
  // if file, pointer and message all match, so one message at two places stays twice.
  for (auto& e : errors) {
    bool seen = std::any_of(unique.begin(), unique.end(), [&e](const ContentError& u) {
      return u.file == e.file && u.pointer == e.pointer && u.message == e.message;
    });
    if (!seen) unique.push_back(std::move(e));
  }
  return unique;
}

}  // namespace platform
