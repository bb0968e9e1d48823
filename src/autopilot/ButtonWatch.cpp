/*
 * Finds a node's button through the type registry and counts its clicks with a listener on the
 * "onClick" hook. On and IsButton share ClickHook, so both agree on what a button is.
 */
#include "autopilot/ButtonWatch.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::autopilot {
namespace {

// The click hook of `component` when it is a button, else nullptr.
platform::Event<>* ClickHook(platform::Component& component) {
  if (component.IsDestroyed()) return nullptr;
  const platform::TypeInfo* type = platform::Registry::Global().TypeOf(component);
  if (!type || !type->IsA(ButtonWatch::kButtonType)) return nullptr;
  // The field may be declared by a base type, and its address is relative to that type's object,
  // so the component is converted to the owner first. The kind check is what permits the cast to
  // an event.
  const platform::TypeInfo* owner = nullptr;
  const platform::FieldInfo* field = type->FindField("onClick", &owner);
  if (!field || field->kind != platform::FieldKind::Event || !owner || !owner->fromComponent) return nullptr;
  void* object = owner->fromComponent(&component);
  return object ? static_cast<platform::Event<>*>(field->address(object)) : nullptr;
}

}  // namespace

std::unique_ptr<ButtonWatch> ButtonWatch::On(platform::Node& node) {
  for (const auto& component : node.Components())
    if (platform::Event<>* hook = ClickHook(*component))
      return std::unique_ptr<ButtonWatch>(new ButtonWatch(*component, *hook));
  return nullptr;
}

bool ButtonWatch::IsButton(const platform::Node& node) {
  for (const auto& component : node.Components())
    if (ClickHook(*component)) return true;
  return false;
}

ButtonWatch::ButtonWatch(platform::Component& button, platform::Event<>& onClick)
    : button_(&button), node_(&button.GetNode()), onClick_(&onClick) {
  // The listener shares the counter instead of capturing this, so it does not depend on the
  // watch's address.
  listener_ = onClick.Add([clicks = clicks_] { ++*clicks; });
}

ButtonWatch::~ButtonWatch() {
  // The hook lives inside the button and is gone with it, so it is touched only while the button
  // exists.
  if (button_) onClick_->Remove(listener_);
}

}  // namespace quillfern::autopilot
