/*
 * Computes how many pixels one panel unit takes, either as a fixed factor or from the ratio of the
 * screen to a reference resolution.
 */
#include "platform/ui/CanvasScaler.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(CanvasScaler) {
  type.EnumField("uiScaleMode", &CanvasScaler::uiScaleMode, {{"ConstantPixelSize", 0}, {"ScaleWithScreenSize", 1}})
      .Field("scaleFactor", &CanvasScaler::scaleFactor)
      .Field("referenceResolution", &CanvasScaler::referenceResolution)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight);
}

float CanvasScaler::ScaleFactorFor(Vec2 screenSize) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  // Guards the divisions and logarithms below against zero or negative sizes.
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenSize.x <= 0 || screenSize.y <= 0) return 1.0f;
  // Blending the logarithms keeps a 2x wider and 2x narrower screen symmetric around the reference.
  float logWidth = std::log2(screenSize.x / referenceResolution.x);
  float logHeight = std::log2(screenSize.y / referenceResolution.y);
  float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  // For a 1600x600 screen, an 800x600 reference and a match of 0.5, the logarithms are 1 and 0, so
  // the factor is 2^0.5, about 1.41.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

}  // namespace platform
