#include "platform/physics/Collider.h"

#include <algorithm>

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(Collider) { type.Field("center", &Collider::center).Field("isTrigger", &Collider::isTrigger); }

namespace {
std::vector<Collider*>& ActiveList() {
  static std::vector<Collider*> active;
  return active;
}
}  // namespace

Collider::~Collider() { Leave(); }

const std::vector<Collider*>& Collider::Active() { return ActiveList(); }

void Collider::OnEnable() {
  auto& list = ActiveList();
  if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
}

void Collider::OnDisable() { Leave(); }

void Collider::Leave() { std::erase(ActiveList(), this); }

}  // namespace platform
