#pragma once
// A full-view overlay drawn in front of the camera it sits under: one colour whose opacity goes
// from clear (0) to opaque (1), drawn over everything else of the views (by sortingOrder among
// fades); headless runs keep the same numbers with nothing drawn.
#include "platform/graphics/Drawable.h"
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace platform {

class ScreenFade : public Component, public Drawable {
 public:
  /// Seconds of game time one fade takes.
  float fadeTime = 2.0f;
  /// Colour of the overlay; its alpha is replaced by currentAlpha when drawn.
  Color fadeColor = Color::Black();
  /// Opacity of the overlay now, 0 (clear) to 1 (opaque); authored as the opacity at start.
  float currentAlpha = 0.0f;
  /// Drawing order of the overlay among transparent things (higher draws later).
  int sortingOrder = 0;

  /// Animates currentAlpha from `startAlpha` to `endAlpha` over fadeTime seconds, linearly in
  /// game time, and ends with currentAlpha == endAlpha. Awaited by the caller; stopping the
  /// caller stops the fade where it is.
  Routine Fade(float startAlpha, float endAlpha);
  /// While not clear: a fade item of the views of the camera it sits under (of every camera's
  /// views when under none).
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;
};

}  // namespace platform
