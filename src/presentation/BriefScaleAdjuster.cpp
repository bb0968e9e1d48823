/*
 * Compares the authored screen shape with the real one and corrects a brief panel's layout along
 * Y. OnCreate computes the factor from the CanvasScaler and the screen size, and OnFirstFrame
 * applies it to the background's scale and two nodes' positions. If OnCreate returns early, the
 * factor stays 1 and the later multiplication changes nothing.
 */
#include "presentation/BriefScaleAdjuster.h"

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "presentation/NumberText.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(BriefScaleAdjuster) {
  type.Field("backgroundTransform", &BriefScaleAdjuster::backgroundTransform)
      .Field("textTransform", &BriefScaleAdjuster::textTransform)
      .Field("buttonTransform", &BriefScaleAdjuster::buttonTransform)
      .Field("mugshot1Transform", &BriefScaleAdjuster::mugshot1Transform)
      .Field("mugshot2Transform", &BriefScaleAdjuster::mugshot2Transform);
}

namespace {
// Multiplies the Y of a node's local scale or position by `factor`.
void StretchScaleY(const platform::Ref<platform::Node>& node, float factor) {
  // An unassigned reference is skipped, so a brief may lack some of these nodes.
  if (!node) return;
  platform::Vec3 scale = node->LocalScale();
  node->SetLocalScale({scale.x, scale.y * factor, scale.z});
}
void StretchPositionY(const platform::Ref<platform::Node>& node, float factor) {
  if (!node) return;
  platform::Vec3 position = node->LocalPosition();
  node->SetLocalPosition({position.x, position.y * factor, position.z});
}
}  // namespace

void BriefScaleAdjuster::OnCreate() {
  canvasScaler = GetNode().GetComponent<platform::CanvasScaler>();
  if (!canvasScaler) {
    platform::Log::Warning("BriefScaleAdjuster on '" + GetNode().Name() + "' has no CanvasScaler: the brief keeps its shape");
    return;
  }
  platform::Vec2 screen = platform::Engine::Current().GetInput().ScreenSize();
  platform::Vec2 reference = canvasScaler->referenceResolution;
  // Each of these values is used in a division below, directly or through a ratio.
  if (screen.x <= 0 || screen.y <= 0 || reference.x <= 0 || reference.y <= 0) {
    platform::Log::Warning("BriefScaleAdjuster on '" + GetNode().Name() + "': screen or reference resolution has no area; the brief keeps its shape");
    return;
  }
  heightScale = reference.y / screen.y;
  aspectRatio = screen.x / screen.y;
  aspectRationOriginal = reference.x / reference.y;
  // Above 1 when the screen is narrower in shape than authored. A 1600 x 800 reference gives 2 and
  // a 1000 x 1000 screen gives 1, so the factor is 2 and a button at Y -100 moves to -200.
  heightScaleAspect = aspectRationOriginal / aspectRatio;
}

void BriefScaleAdjuster::OnFirstFrame() {
  platform::Log::Info(NumberText(heightScaleAspect));
  // The factor multiplies the current values in place, so this must run once; a second pass with
  // factor 2 would stretch by 4.
  StretchScaleY(backgroundTransform, heightScaleAspect);
  StretchPositionY(buttonTransform, heightScaleAspect);
  StretchPositionY(mugshot1Transform, heightScaleAspect);
}

}  // namespace quillfern::velmora
