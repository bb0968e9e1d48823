/*
 * Registers Material's shader, colour and texture fields and looks up its named float values.
 */
#include "platform/ui/Material.h"

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(Material) {
  type.Field("shader", &Material::shader).Field("color", &Material::color).Field("texture", &Material::texture);
}

// A name that is not stored yields fallback.
float Material::GetFloat(const std::string& name, float fallback) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? fallback : it->second;
}

}  // namespace platform
