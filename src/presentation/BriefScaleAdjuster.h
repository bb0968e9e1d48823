#pragma once
// Fits a brief panel authored for one screen shape to the current screen: on its first frame it
// stretches, along Y only, the background's scale and the button's and first mugshot's positions
// by the ratio of the authored aspect ratio to the screen's.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/scene/Node.h"
#include "platform/ui/CanvasScaler.h"

namespace quillfern::velmora {

class BriefScaleAdjuster : public platform::Component {
 public:
  /// The brief's background; its local scale is stretched along Y (authored).
  platform::Ref<platform::Node> backgroundTransform;
  /// The brief's text; left as it is (authored).
  platform::Ref<platform::Node> textTransform;
  /// The brief's button; its local position is stretched along Y (authored).
  platform::Ref<platform::Node> buttonTransform;
  /// The first portrait; its local position is stretched along Y (authored).
  platform::Ref<platform::Node> mugshot1Transform;
  /// The second portrait; left as it is (authored).
  platform::Ref<platform::Node> mugshot2Transform;
  /// Reference height / screen height (computed at creation).
  float heightScale = 1.0f;
  /// Reference width / reference height.
  float aspectRationOriginal = 1.0f;
  /// Screen width / screen height.
  float aspectRatio = 1.0f;
  /// aspectRationOriginal / aspectRatio: the factor applied along Y.
  float heightScaleAspect = 1.0f;
  /// The screen panel's scaler on the same node, whose reference resolution is authored.
  platform::Ref<platform::CanvasScaler> canvasScaler;

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
};

}  // namespace quillfern::velmora
