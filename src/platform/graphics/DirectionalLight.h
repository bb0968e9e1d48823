#pragma once
// The scene's light: parallel rays along this node's forward axis (like the sun through a
// window), with a colour and strength, plus the ambient light that fills every shadow. Lit
// surfaces are shaded per pixel from the first active one; without one they take a fixed
// light from above.
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class DirectionalLight : public Component {
 public:
  /// Colour of the rays (sRGB) and their strength.
  Color color = Color::White();
  float intensity = 1.0f;
  /// Light that comes from everywhere (sRGB).
  Color ambient{0.35f, 0.36f, 0.40f, 1.0f};

  /// The direction the light travels, in the world.
  Vec3 Direction() const;
  /// The first active, enabled light of the loaded scenes, or nullptr.
  static DirectionalLight* Main();
};

}  // namespace platform
