#pragma once
// A full-view overlay drawn in front of the camera it sits under: one colour whose opacity goes
// from clear (0) to opaque (1). The drawing backend reads `fadeColor`, `currentAlpha` and
// `sortingOrder` each frame; headless runs keep the same numbers with nothing drawn.
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace platform {

class ScreenFade : public Component {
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
};

}  // namespace platform
