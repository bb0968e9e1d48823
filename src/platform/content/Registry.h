#pragma once
// Registration of component and record types: their names, bases, authored fields and the
// methods that authored event bindings may call. One registration serves content loading,
// event bindings, the walk over reference fields (UI-variant swap) and debug dumps.
//
//   VELMORA_REGISTER(StartSequence, CTASequence) {
//     type.Field("mainPanel", &StartSequence::mainPanel)
//         .Method("ShowMainPanel", &StartSequence::ShowMainPanel);
//   }
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/content/Asset.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"

namespace platform {

class Node;
class Component;

enum class FieldKind {
  Bool, Int, Float, String, Vec2, Vec3, Quat, Color, Enum,
  ObjectRef,       // Ref<Node>, Ref<SomeComponent> or Ref<Object>
  ObjectRefArray,  // std::vector of the above
  Asset,           // std::shared_ptr<SomeAsset or AudioClip>
  AssetArray,      // std::vector of the above
  StringArray, FloatArray, IntArray,
  RecordArray,     // std::vector<SomeRegisteredRecord>
  Event,           // Event<> with authored bindings
};

/// What a reference field may point at.
enum class RefTarget { Node, Component, Any };

struct FieldInfo {
  std::string name;
  FieldKind kind = FieldKind::Int;
  /// False for private fields, which subclasses do not see (the UI swap skips inherited ones).
  bool visibleToSubclasses = true;
  /// Member address inside an object of the declaring type.
  std::function<void*(void*)> address;
  /// Values an Int, Float, IntArray or FloatArray field accepts (inclusive); without a Range the
  /// member type's own range. Content outside it is refused at the value.
  double minimum = 0, maximum = 0;
  bool hasRange = false;

  // Enums.
  std::vector<std::pair<std::string, int>> enumValues;

  // References (single or array).
  RefTarget refTarget = RefTarget::Any;
  std::type_index refType = typeid(void);        // expected type (named through the registry)
  std::function<bool(Object*)> accepts;          // type check of a candidate
  std::function<Object*(void*)> getRef;          // single: read
  std::function<void(void*, Object*)> setRef;    // single: write (nullptr clears)
  std::function<size_t(void*)> arraySize;        // arrays
  std::function<void(void*, size_t)> arrayResize;
  std::function<Object*(void*, size_t)> getElement;
  std::function<void(void*, size_t, Object*)> setElement;

  // Assets.
  std::type_index assetType = typeid(void);
  std::function<void(void*, std::shared_ptr<void>)> setAsset;
  std::function<void(void*, size_t, std::shared_ptr<void>)> setAssetElement;

  // Record arrays.
  std::type_index recordType = typeid(void);
  std::function<void*(void*, size_t)> recordElement;  // after arrayResize
};

/// Where a registered check reports what it finds wrong in loaded content: problems name a file
/// and a JSON pointer inside it, like every content error.
class ContentCheck {
 public:
  virtual ~ContentCheck() = default;
  /// Content path of the file that holds the object being checked.
  virtual const std::string& File() const = 0;
  /// JSON pointer of the object inside File() ("" for a whole asset file).
  virtual const std::string& Pointer() const = 0;
  /// Reports a problem at `pointer` inside the content file `file`.
  virtual void Error(const std::string& file, const std::string& pointer, const std::string& message) = 0;
  /// Reports a problem at the checked object's pointer followed by `suffix` ("/fields/clip").
  void Error(const std::string& suffix, const std::string& message) { Error(File(), Pointer() + suffix, message); }
};

struct MethodInfo {
  std::string name;
  bool takesNode = false;
  std::function<void(void* object, Node* arg)> call;
};

struct TypeInfo {
  std::string name;
  std::string baseName;  // "" for none
  std::type_index type = typeid(void);
  bool isComponent = false;
  bool isAsset = false;
  std::function<std::unique_ptr<Component>()> makeComponent;
  std::function<std::shared_ptr<Asset>()> makeAsset;
  /// Converts a pointer to this type's object (as Component* or Asset*) into the address the
  /// fields expect; a registered type may derive from several bases.
  std::function<void*(Component*)> fromComponent;
  std::function<void*(Asset*)> fromAsset;
  std::vector<FieldInfo> fields;
  std::vector<MethodInfo> methods;
  /// Checks a loaded object beyond what its fields' kinds say (asset: after loading; component:
  /// by `velmora validate`, once the file's references are resolved). Empty for most types.
  std::function<void(void* object, ContentCheck& check)> check;

  /// The registered base type, or nullptr.
  const TypeInfo* Base() const;
  /// True when this type is `other` or derives from it.
  bool IsA(const std::string& other) const;
  /// Field by name, searching the bases too (`owner` receives the declaring type).
  const FieldInfo* FindField(const std::string& name, const TypeInfo** owner = nullptr) const;
  /// Method by name, searching the bases too.
  const MethodInfo* FindMethod(const std::string& name, const TypeInfo** owner = nullptr) const;
};

/// A problem an asset check found in one field of a loaded record.
struct FieldProblem {
  /// The field's name as content files write it.
  std::string field;
  /// What was expected and what was found.
  std::string message;
};
/// Checks a loaded record (the address of its part of the checked type); adds what is wrong.
using AssetCheck = std::function<void(const void* record, std::vector<FieldProblem>& problems)>;
/// Calls the registered method `name` that takes no argument on a live component, as an authored
/// binding would; false (nothing called) when its type registers no such method. Lets a lower
/// folder reach behaviour that a higher one adds without naming its type.
bool CallMethod(Component& component, const std::string& name);

class Registry {
 public:
  static Registry& Global();
  void Add(TypeInfo info);
  /// Adds a check that every record asset of type `typeName` (or derived) must pass once its
  /// fields are read; a failed check makes the load fail with the problem at the field. Returns
  /// true so that a static in the checking folder can register it.
  bool AddCheck(const std::string& typeName, AssetCheck check);
  /// The checks of `typeName` itself (not its bases).
  const std::vector<AssetCheck>& ChecksOf(const std::string& typeName) const;
  const TypeInfo* Find(const std::string& name) const;
  const TypeInfo* Find(std::type_index type) const;
  /// Most derived registered type of a live component.
  const TypeInfo* TypeOf(const Component& component) const;
  /// Registered name of a C++ type, or its mangled name when unregistered.
  std::string NameOf(std::type_index type) const;
  const std::vector<std::unique_ptr<TypeInfo>>& Types() const { return types_; }

 private:
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::map<std::string, std::vector<AssetCheck>> checks_;
};

namespace detail {
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using Target = T; };
template <class T> struct IsSharedPtr : std::false_type {};
template <class T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type { using Target = T; };
template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type { using Element = T; };

template <class T>
RefTarget TargetOf() {
  if constexpr (std::is_same_v<T, Node>) return RefTarget::Node;
  else if constexpr (std::is_same_v<T, Object>) return RefTarget::Any;
  else return RefTarget::Component;
}
template <class T>
bool Accepts(Object* o) {
  return o == nullptr || dynamic_cast<T*>(o) != nullptr;
}
}  // namespace detail

template <class T>
class TypeBuilder {
 public:
  explicit TypeBuilder(TypeInfo& info) : info_(info) {}

  /// Registers an authored field; its kind follows from the member's type.
  template <class M>
  TypeBuilder& Field(const std::string& name, M T::*member, bool visibleToSubclasses = true) {
    FieldInfo f;
    f.name = name;
    f.visibleToSubclasses = visibleToSubclasses;
    f.address = [member](void* o) -> void* { return &(static_cast<T*>(o)->*member); };
    Describe<M>(f);
    info_.fields.push_back(std::move(f));
    return *this;
  }
  /// Limits the field registered last to values in [minimum, maximum] (numeric fields only).
  TypeBuilder& Range(double minimum, double maximum) {
    FieldInfo& f = info_.fields.back();
    f.minimum = minimum;
    f.maximum = maximum;
    f.hasRange = true;
    return *this;
  }
  /// Registers an authored field that lives inside a member (`access` returns a reference to it).
  template <class M, class F>
  TypeBuilder& FieldVia(const std::string& name, F access) {
    FieldInfo f;
    f.name = name;
    f.address = [access](void* o) -> void* { return &static_cast<M&>(access(*static_cast<T*>(o))); };
    Describe<M>(f);
    info_.fields.push_back(std::move(f));
    return *this;
  }
  /// Registers the check run on every loaded object of this type (see TypeInfo::check).
  TypeBuilder& Check(void (T::*check)(ContentCheck&) const) {
    info_.check = [check](void* o, ContentCheck& c) { (static_cast<const T*>(o)->*check)(c); };
    return *this;
  }
  /// Registers a private field (not seen by subclasses' reference walk).
  template <class M>
  TypeBuilder& PrivateField(const std::string& name, M T::*member) { return Field(name, member, false); }
  /// Registers an enum field with the names its values have in content files.
  template <class E>
  TypeBuilder& EnumField(const std::string& name, E T::*member, std::vector<std::pair<std::string, int>> values,
                         bool visibleToSubclasses = true) {
    static_assert(std::is_enum_v<E>);
    FieldInfo f;
    f.name = name;
    f.kind = FieldKind::Enum;
    f.visibleToSubclasses = visibleToSubclasses;
    f.enumValues = std::move(values);
    f.address = [member](void* o) -> void* { return &(static_cast<T*>(o)->*member); };
    static_assert(sizeof(E) == sizeof(int));
    info_.fields.push_back(std::move(f));
    return *this;
  }
  /// Registers a method without arguments that authored bindings may call.
  TypeBuilder& Method(const std::string& name, void (T::*method)()) {
    info_.methods.push_back({name, false, [method](void* o, Node*) { (static_cast<T*>(o)->*method)(); }});
    return *this;
  }
  /// Registers a method taking one node that authored bindings may call.
  TypeBuilder& Method(const std::string& name, void (T::*method)(Node*)) {
    info_.methods.push_back({name, true, [method](void* o, Node* n) { (static_cast<T*>(o)->*method)(n); }});
    return *this;
  }

 private:
  template <class M>
  void Describe(FieldInfo& f) {
    if constexpr (std::is_same_v<M, bool>) f.kind = FieldKind::Bool;
    else if constexpr (std::is_same_v<M, int>) f.kind = FieldKind::Int;
    else if constexpr (std::is_same_v<M, float>) f.kind = FieldKind::Float;
    else if constexpr (std::is_same_v<M, std::string>) f.kind = FieldKind::String;
    else if constexpr (std::is_same_v<M, Vec2>) f.kind = FieldKind::Vec2;
    else if constexpr (std::is_same_v<M, Vec3>) f.kind = FieldKind::Vec3;
    else if constexpr (std::is_same_v<M, Quat>) f.kind = FieldKind::Quat;
    else if constexpr (std::is_same_v<M, Color>) f.kind = FieldKind::Color;
    else if constexpr (std::is_same_v<M, Event<>>) f.kind = FieldKind::Event;
    else if constexpr (std::is_same_v<M, std::vector<std::string>>) f.kind = FieldKind::StringArray;
    else if constexpr (std::is_same_v<M, std::vector<float>>) f.kind = FieldKind::FloatArray;
    else if constexpr (std::is_same_v<M, std::vector<int>>) f.kind = FieldKind::IntArray;
    else if constexpr (detail::IsRef<M>::value) {
      using R = typename detail::IsRef<M>::Target;
      f.kind = FieldKind::ObjectRef;
      DescribeRefTarget<R>(f);
      f.getRef = [](void* a) -> Object* { return static_cast<M*>(a)->Get(); };
      f.setRef = [](void* a, Object* o) { *static_cast<M*>(a) = M(dynamic_cast<R*>(o)); };
    } else if constexpr (detail::IsSharedPtr<M>::value) {
      using A = typename detail::IsSharedPtr<M>::Target;
      f.kind = FieldKind::Asset;
      f.assetType = typeid(A);
      f.setAsset = [](void* a, std::shared_ptr<void> p) { *static_cast<M*>(a) = std::static_pointer_cast<A>(p); };
    } else if constexpr (detail::IsVector<M>::value) {
      using E = typename detail::IsVector<M>::Element;
      f.arraySize = [](void* a) { return static_cast<M*>(a)->size(); };
      f.arrayResize = [](void* a, size_t n) { static_cast<M*>(a)->resize(n); };
      if constexpr (detail::IsRef<E>::value) {
        using R = typename detail::IsRef<E>::Target;
        f.kind = FieldKind::ObjectRefArray;
        DescribeRefTarget<R>(f);
        f.getElement = [](void* a, size_t i) -> Object* { return (*static_cast<M*>(a))[i].Get(); };
        f.setElement = [](void* a, size_t i, Object* o) { (*static_cast<M*>(a))[i] = E(dynamic_cast<R*>(o)); };
      } else if constexpr (detail::IsSharedPtr<E>::value) {
        using A = typename detail::IsSharedPtr<E>::Target;
        f.kind = FieldKind::AssetArray;
        f.assetType = typeid(A);
        f.setAssetElement = [](void* a, size_t i, std::shared_ptr<void> p) {
          (*static_cast<M*>(a))[i] = std::static_pointer_cast<A>(p);
        };
      } else {
        f.kind = FieldKind::RecordArray;
        f.recordType = typeid(E);
        f.recordElement = [](void* a, size_t i) -> void* { return &(*static_cast<M*>(a))[i]; };
      }
    } else {
      static_assert(sizeof(M) == 0, "unsupported field type");
    }
  }
  template <class R>
  void DescribeRefTarget(FieldInfo& f) {
    f.refTarget = detail::TargetOf<R>();
    f.refType = typeid(R);
    f.accepts = &detail::Accepts<R>;
  }
  TypeInfo& info_;
};

namespace detail {
template <class T>
struct Registrar {
  Registrar(const char* name, const char* base, void (*describe)(TypeBuilder<T>&)) {
    TypeInfo info;
    info.name = name;
    info.baseName = base;
    info.type = typeid(T);
    if constexpr (std::is_base_of_v<Component, T>) {
      info.isComponent = true;
      if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        info.makeComponent = [] { return std::unique_ptr<Component>(new T()); };
      info.fromComponent = [](Component* c) -> void* { return dynamic_cast<T*>(c); };
    } else if constexpr (std::is_base_of_v<Asset, T>) {
      info.isAsset = true;
      if constexpr (!std::is_abstract_v<T>)
        info.makeAsset = [] { return std::shared_ptr<Asset>(std::make_shared<T>()); };
      info.fromAsset = [](Asset* a) -> void* { return dynamic_cast<T*>(a); };
    }
    TypeBuilder<T> builder(info);
    describe(builder);
    Registry::Global().Add(std::move(info));
  }
};
}  // namespace detail

}  // namespace platform

#define VELMORA_REGISTER_CAT2(a, b) a##b
#define VELMORA_REGISTER_CAT(a, b) VELMORA_REGISTER_CAT2(a, b)
/// Registers `Type` (deriving from the registered `Base`, or `""`) with the fields and methods
/// that the following block adds to `type`. Use once per type, in its .cpp file.
#define VELMORA_REGISTER_AS(Type, Name, Base)                                                            \
  static void VELMORA_REGISTER_CAT(velmora_describe_, __LINE__)(::platform::TypeBuilder<Type> & type);   \
  static const ::platform::detail::Registrar<Type> VELMORA_REGISTER_CAT(velmora_registrar_, __LINE__)(   \
      Name, Base, &VELMORA_REGISTER_CAT(velmora_describe_, __LINE__));                                   \
  static void VELMORA_REGISTER_CAT(velmora_describe_, __LINE__)([[maybe_unused]] ::platform::TypeBuilder<Type> & type)
#define VELMORA_REGISTER(Type, Base) VELMORA_REGISTER_AS(Type, #Type, #Base)
#define VELMORA_REGISTER_ROOT(Type) VELMORA_REGISTER_AS(Type, #Type, "")
