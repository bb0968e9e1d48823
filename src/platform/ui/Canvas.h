#pragma once
// A panel: the root of a tree of RectTransforms drawn together. World-space panels live in the
// scene like any node; screen panels are placed by the canvas itself at each layout:
//  - ScreenSpaceOverlay: the root's world space is the screen, in pixels from the lower-left
//    corner (position = screen centre, scale = ScaleFactor()); drawn last, without depth.
//  - ScreenSpaceCamera: the root is put `planeDistance` metres in front of `worldCamera`, facing
//    it and scaled to fill its view; drawn by that camera only (as overlay when it has none).
// A panel draws its images and labels (each element's RectTransform::LocalRect() placed by its
// node's LocalToWorld()) among the see-through things of the views it appears in, or in the
// screen overlay; a nested panel draws itself.
#include "platform/core/Ref.h"
#include "platform/graphics/Drawable.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class Camera;
class Node;

enum class RenderMode { ScreenSpaceOverlay = 0, ScreenSpaceCamera = 1, WorldSpace = 2 };

class Canvas : public Component, public Drawable {
 public:
  RenderMode renderMode = RenderMode::WorldSpace;
  /// Camera of a ScreenSpaceCamera panel (world-space panels: the camera that receives pointer events).
  Ref<Camera> worldCamera;
  /// Distance in metres of a ScreenSpaceCamera panel in front of its camera.
  float planeDistance = 100.0f;
  /// Panels with a higher order are drawn over lower ones.
  int sortingOrder = 0;

  /// Pixels per panel unit: from a CanvasScaler on the same node, else 1.
  float ScaleFactor(Vec2 screenSize) const;
  /// Places a screen panel for a screen of `screenSize` pixels and lays out every RectTransform of
  /// its subtree (text boxes that size to their content first). Runs each late frame tick.
  void Layout(Vec2 screenSize);
  /// The panel this node belongs to (nearest Canvas on it or an ancestor), or nullptr.
  static Canvas* Of(const Node& node);
  /// World-space panels, and screen-camera panels in their camera's views, are see-through items
  /// of the views; overlay panels (and screen-camera ones without a camera) items of the overlay.
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;

 protected:
  void OnLateFrame() override;
};

}  // namespace platform
