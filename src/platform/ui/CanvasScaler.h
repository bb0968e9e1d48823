#pragma once
// The scaler of a screen panel: how many pixels one panel unit takes. The drawing reads the
// Canvas's ScaleFactor(), which asks this component.
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

/// How a screen panel's units relate to pixels.
enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };

class CanvasScaler : public Component {
 public:
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  /// Pixels per unit in ConstantPixelSize mode.
  float scaleFactor = 1.0f;
  /// Screen size, in pixels, at which one unit is one pixel (ScaleWithScreenSize).
  Vec2 referenceResolution{800.0f, 600.0f};
  /// 0 = follow the width, 1 = follow the height, between = blend of both (logarithmic).
  float matchWidthOrHeight = 0.0f;

  /// Pixels per panel unit on a screen of `screenSize` pixels.
  float ScaleFactorFor(Vec2 screenSize) const;
};

}  // namespace platform
