#pragma once
// The light of a frame for lit surfaces: the scene's DirectionalLight (or a fixed light from
// above when it has none), in linear RGB, as the shaders take it.
#include "platform/math/Math.h"

namespace platform::render {

struct Lighting {
  /// Direction the light travels, unit length, in the world.
  Vec3 direction{0.35f, -0.9f, 0.45f};
  /// Colour times strength, and the ambient light, both linear.
  Vec3 color{1.0f};
  Vec3 ambient{0.12f};
  /// False when the scene has no DirectionalLight (the fixed light is used).
  bool fromScene = false;

  /// The light of the loaded scenes now.
  static Lighting OfScene();
};

/// One sRGB channel value to linear.
float SrgbToLinear(float value);

}  // namespace platform::render
