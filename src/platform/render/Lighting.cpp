/*
 * Picks the light of a frame by starting from the fixed defaults and replacing them with the main
 * DirectionalLight, converted from sRGB to linear, when there is one.
 */
#include "platform/render/Lighting.h"

#include <cmath>

#include "platform/graphics/DirectionalLight.h"

namespace platform::render {

float SrgbToLinear(float value) {
  return value <= 0.04045f ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

Lighting Lighting::OfScene() {
  Lighting lighting;
  lighting.direction = glm::normalize(lighting.direction);
  const DirectionalLight* light = DirectionalLight::Main();
  if (!light) return lighting;
  auto linear = [](const Color& c) { return Vec3(SrgbToLinear(c.r), SrgbToLinear(c.g), SrgbToLinear(c.b)); };
  lighting.direction = glm::normalize(light->Direction());
  // Intensity is applied after the conversion, so doubling it doubles the linear light; it does
  // not scale the ambient colour.
  lighting.color = linear(light->color) * light->intensity;
  lighting.ambient = linear(light->ambient);
  lighting.fromScene = true;
  return lighting;
}

}  // namespace platform::render
