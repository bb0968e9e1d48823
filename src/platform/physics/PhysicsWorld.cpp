#include "platform/physics/PhysicsWorld.h"

#include "platform/physics/Collider.h"
#include "platform/scene/Node.h"

namespace platform {

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine) { engine_.AddSystem(this); }

PhysicsWorld::~PhysicsWorld() { engine_.RemoveSystem(this); }

bool PhysicsWorld::WasOverlapping(const Collider* a, const Collider* b) const {
  for (const auto& p : overlapping_)
    if ((p.a.Get() == a && p.b.Get() == b) || (p.a.Get() == b && p.b.Get() == a)) return true;
  return false;
}

void PhysicsWorld::AfterFixedTick() {
  // Work on references: a reported overlap may destroy or disable colliders.
  std::vector<Ref<Collider>> colliders(Collider::Active().begin(), Collider::Active().end());
  std::vector<Pair> now;
  std::vector<Pair> began;
  for (size_t i = 0; i < colliders.size(); ++i) {
    for (size_t j = i + 1; j < colliders.size(); ++j) {
      Collider* a = colliders[i].Get();
      Collider* b = colliders[j].Get();
      if (!a || !b || (!a->isTrigger && !b->isTrigger) || &a->GetNode() == &b->GetNode()) continue;
      if (!a->WorldShape().Overlaps(b->WorldShape())) continue;
      now.push_back({a, b});
      if (!WasOverlapping(a, b)) began.push_back({a, b});
    }
  }
  overlapping_ = std::move(now);
  for (auto& pair : began) {
    if (pair.a && pair.b) Report(*pair.a, *pair.b);
    if (pair.a && pair.b) Report(*pair.b, *pair.a);
  }
}

void PhysicsWorld::Report(Collider& receiver, Collider& other) {
  std::vector<Ref<Component>> targets;
  for (auto& c : receiver.GetNode().Components()) targets.emplace_back(c.get());
  Ref<Collider> otherRef(&other);
  for (auto& target : targets) {
    if (!otherRef) return;
    if (Component* c = target.Get(); c && c->IsActiveAndEnabled()) c->OnTriggerEnter(*otherRef);
  }
}

}  // namespace platform
