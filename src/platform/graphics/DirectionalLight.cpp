/*
 * Registers the light's fields for content, takes its direction from the node it sits on, and
 * searches the active nodes afresh on each Main call instead of caching a pointer.
 */
#include "platform/graphics/DirectionalLight.h"

#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(DirectionalLight) {
  type.Field("color", &DirectionalLight::color)
      .Field("intensity", &DirectionalLight::intensity)
      .Field("ambient", &DirectionalLight::ambient);
}

Vec3 DirectionalLight::Direction() const { return GetNode().Forward(); }

DirectionalLight* DirectionalLight::Main() {
  DirectionalLight* found = nullptr;
  Engine::Current().VisitActive([&](Node& node) {
    for (auto& c : node.Components())
      if (auto* light = dynamic_cast<DirectionalLight*>(c.get()); light && light->Enabled() && !light->IsDestroyed()) {
        // Disabled or destroyed lights are passed over, so a later one can still be chosen.
        found = light;
        return false;
      }
    return true;
  });
  return found;
}

}  // namespace platform
