/*
 * Keeps the table of registered types and answers lookups by name or C++ type. Inheritance is
 * stored as a base name, so questions about bases, fields and methods climb from a type to its
 * base through the global table. Calling a method by name combines both: the component's runtime
 * type first, then that climb.
 */
#include "platform/content/Registry.h"

#include "platform/scene/Component.h"
#include "platform/scene/Node.h"

namespace platform {

// Built on first call, so static registrars in other source files can use it whatever their
// initialization order.
Registry& Registry::Global() {
  static Registry registry;
  return registry;
}

// Each entry has its own allocation, so pointers handed out by Find survive growth of the vector.
void Registry::Add(TypeInfo info) { types_.push_back(std::make_unique<TypeInfo>(std::move(info))); }

bool Registry::AddCheck(const std::string& typeName, AssetCheck check) {
  checks_[typeName].push_back(std::move(check));
  return true;
}

const std::vector<AssetCheck>& Registry::ChecksOf(const std::string& typeName) const {
  static const std::vector<AssetCheck> kNone;
  auto it = checks_.find(typeName);
  return it == checks_.end() ? kNone : it->second;
}

const TypeInfo* Registry::Find(const std::string& name) const {
  for (auto& t : types_)
    if (t->name == name) return t.get();
  return nullptr;
}

const TypeInfo* Registry::Find(std::type_index type) const {
  for (auto& t : types_)
    if (t->type == type) return t.get();
  return nullptr;
}

// Matches the exact runtime type; an unregistered subclass gives nullptr, not its registered base.
const TypeInfo* Registry::TypeOf(const Component& component) const { return Find(std::type_index(typeid(component))); }

std::string Registry::NameOf(std::type_index type) const {
  if (type == std::type_index(typeid(Node))) return "Node";
  if (type == std::type_index(typeid(Object))) return "Object";
  if (const TypeInfo* t = Find(type)) return t->name;
  return type.name();
}

// Resolved on each call, so a base may be registered after its derived types.
const TypeInfo* TypeInfo::Base() const { return baseName.empty() ? nullptr : Registry::Global().Find(baseName); }

bool TypeInfo::IsA(const std::string& other) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    if (t->name == other) return true;
  return false;
}

// The nearest declaration wins over a base's field of the same name; on failure `owner` is left
// untouched.
const FieldInfo* TypeInfo::FindField(const std::string& fieldName, const TypeInfo** owner) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (auto& f : t->fields)
      if (f.name == fieldName) {
        if (owner) *owner = t;
        return &f;
      }
  return nullptr;
}

const MethodInfo* TypeInfo::FindMethod(const std::string& methodName, const TypeInfo** owner) const {
  for (const TypeInfo* t = this; t; t = t->Base())
    for (auto& m : t->methods)
      if (m.name == methodName) {
        if (owner) *owner = t;
        return &m;
      }
  return nullptr;
}

bool CallMethod(Component& component, const std::string& name) {
  const TypeInfo* type = Registry::Global().TypeOf(component);
  const TypeInfo* owner = nullptr;
  const MethodInfo* method = type ? type->FindMethod(name, &owner) : nullptr;
  if (!method || method->takesNode || !owner->fromComponent) return false;
  // The registered call casts a void* to the declaring type, so the address must come from
  // `owner`, not from `type`.
  method->call(owner->fromComponent(&component), nullptr);
  return true;
}

std::string RegisteredTypeName(const std::type_info& type) { return Registry::Global().NameOf(std::type_index(type)); }

}  // namespace platform
