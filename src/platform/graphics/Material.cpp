/*
 * Decides how a material is drawn from words in its shader name, its colour alpha and its float
 * properties. A ring counts as both unlit and see-through.
 */
#include "platform/graphics/Material.h"

#include <algorithm>
#include <cctype>

#include "platform/content/Registry.h"

namespace platform {
namespace {
// `word` must be lower case, as just the copied shader name is lowered: "Unlit/Fade" matches both
// "unlit" and "fade".
bool ShaderSays(std::string shader, const std::string& word) {
  std::transform(shader.begin(), shader.end(), shader.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return shader.find(word) != std::string::npos;
}
}  // namespace

VELMORA_REGISTER_ROOT(Material) {
  type.Field("shader", &Material::shader).Field("color", &Material::color).Field("texture", &Material::texture);
}

float Material::GetFloat(const std::string& name, float fallback) const {
  auto it = floats_.find(name);
  return it == floats_.end() ? fallback : it->second;
}

bool Material::DrawsRing() const { return HasFloat("_Angle") || ShaderSays(shader, "ring"); }

bool Material::DrawsUnlit() const { return ShaderSays(shader, "unlit") || ShaderSays(shader, "ui") || DrawsRing(); }

bool Material::DeclaresSeeThrough() const {
  return color.a < 1.0f || DrawsRing() || ShaderSays(shader, "transparent") || ShaderSays(shader, "fade");
}

}  // namespace platform
