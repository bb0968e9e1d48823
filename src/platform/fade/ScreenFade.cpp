#include "platform/fade/ScreenFade.h"

#include <algorithm>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace platform {

VELMORA_REGISTER_ROOT(ScreenFade) {
  type.Field("fadeTime", &ScreenFade::fadeTime)
      .Field("fadeColor", &ScreenFade::fadeColor)
      .Field("currentAlpha", &ScreenFade::currentAlpha)
      .Field("sortingOrder", &ScreenFade::sortingOrder);
}

Routine ScreenFade::Fade(float startAlpha, float endAlpha) {
  // The fade runs inside the caller's routine, so it can outlive this component; the weak
  // reference ends it quietly if the overlay is destroyed mid-fade.
  Ref<ScreenFade> self(this);
  const double start = Time::GameTimeExact();
  currentAlpha = startAlpha;
  while (fadeTime > 0.0f) {
    double progress = (Time::GameTimeExact() - start) / double(fadeTime);
    if (progress >= 1.0) break;
    currentAlpha = startAlpha + (endAlpha - startAlpha) * float(std::max(progress, 0.0));
    co_await NextFrame();
    if (!self) co_return;
  }
  currentAlpha = endAlpha;
}


void ScreenFade::Collect(const DrawView& view, Painter&, DrawList& list) const {
  if (!view.camera || currentAlpha <= 0.0f) return;
  const Camera* owner = GetNode().GetComponentInParent<Camera>();
  if (owner && owner != view.camera) return;
  auto draw = [this](Painter& p) {
    Color color = fadeColor;
    color.a = std::clamp(currentAlpha, 0.0f, 1.0f);
    p.BeginQuads(Mat4(1.0f));  // clip space: the quad covers the view
    p.Quad({Vec3(-1, -1, 0), Vec3(-1, 1, 0), Vec3(1, 1, 0), Vec3(1, -1, 0)}, color, "");
    p.EndQuads();
  };
  list.Add(DrawPass::Fade, draw, sortingOrder);
}

}  // namespace platform
