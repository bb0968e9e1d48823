/*
 * Places a panel, lays out the rectangles below it and queues its drawing. On each late frame
 * Layout sizes and positions a screen panel's root, while a world-space root keeps its own
 * transform, and then walks the children from parent to child. Collect later decides whether the
 * panel belongs in a given view and adds one draw item that paints the subtree, using the
 * positions and sizes the layout stored.
 */
#include "platform/ui/Canvas.h"

#include <cmath>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/CanvasScaler.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"

namespace platform {

VELMORA_REGISTER_ROOT(Canvas) {
  type.EnumField("renderMode", &Canvas::renderMode,
                 {{"ScreenSpaceOverlay", 0}, {"ScreenSpaceCamera", 1}, {"WorldSpace", 2}})
      .Field("worldCamera", &Canvas::worldCamera)
      .Field("planeDistance", &Canvas::planeDistance)
      .Field("sortingOrder", &Canvas::sortingOrder);
}

namespace {

void SetWorldScale(Node& node, float scale) {
  // Dividing by the parent's scale makes the world scale come out as asked: for 1 under a parent
  // scaled by 2, the local scale is 0.5. The lower bound avoids a division by zero.
  Vec3 parentScale = node.Parent() ? node.Parent()->LossyScale() : Vec3(1.0f);
  node.SetLocalScale(Vec3(scale) / glm::max(parentScale, Vec3(1e-8f)));
}

void LayoutChildren(Node& node, const Rect& rect) {
  for (size_t i = 0; i < node.ChildCount(); ++i) {
    Node& child = *node.Child(i);
    if (!child.ActiveInHierarchy()) continue;
    auto* childRect = child.GetComponent<RectTransform>();
    if (!childRect) {
      // Rectangles below a node without a RectTransform are laid out against a default Rect, not
      // against the outer rectangle.
      LayoutChildren(child, Rect{});
      continue;
    }
    // Must come before LayoutIn, which computes the size from the sizeDelta that this call may
    // change.
    if (auto* label = child.GetComponent<TextLabel>()) label->FitToContent();
    childRect->LayoutIn(rect);
    LayoutChildren(child, childRect->LocalRect());
  }
}

}  // namespace

float Canvas::ScaleFactor(Vec2 screenSize) const {
  auto* scaler = GetNode().GetComponent<CanvasScaler>();
  return scaler ? scaler->ScaleFactorFor(screenSize) : 1.0f;
}

void Canvas::Layout(Vec2 screenSize) {
  Node& root = GetNode();
  auto* rootRect = root.GetComponent<RectTransform>();
  Rect rect = rootRect ? rootRect->LocalRect() : Rect{};
  if (renderMode != RenderMode::WorldSpace) {
    float scale = ScaleFactor(screenSize);
    // Panel units are pixels divided by the scale: 1600x1200 at scale 2 gives 800x600 units, with
    // the lower-left corner at (-400, -300).
    Vec2 size = screenSize / std::max(scale, 1e-6f);
    rect = {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y};
    if (rootRect) {
      // The centred pivot makes the root's LocalRect() match the rect above, and the root's origin
      // is what gets placed at the screen centre or on the camera's axis.
      rootRect->pivot = {0.5f, 0.5f};
      rootRect->SetLaidOutSize(size);
    }
    Camera* camera = renderMode == RenderMode::ScreenSpaceCamera ? worldCamera.Get() : nullptr;
    if (camera) {
      const Node& eye = camera->GetNode();
      // Height of the camera's view at planeDistance. At distance 100 and 60 degrees it is about
      // 115.5, so a panel 600 units high gets a scale of about 0.19.
      float viewHeight = 2.0f * planeDistance * std::tan(glm::radians(camera->fieldOfView) * 0.5f);
      root.SetPosition(eye.Position() + eye.Forward() * planeDistance);
      root.SetRotation(eye.Rotation());
      SetWorldScale(root, size.y > 0 ? viewHeight / size.y : 1.0f);
    } else {
      // Also reached by a ScreenSpaceCamera panel whose camera is null, which is then placed like
      // an overlay.
      root.SetPosition({screenSize.x * 0.5f, screenSize.y * 0.5f, 0.0f});
      root.SetRotation(math::Identity());
      SetWorldScale(root, scale);
    }
  }
  LayoutChildren(root, rect);
}

Canvas* Canvas::Of(const Node& node) { return node.GetComponentInParent<Canvas>(); }

void Canvas::OnLateFrame() { Layout(Engine::Current().GetInput().ScreenSize()); }


namespace {
// Draws the images and labels of `node` and its subtree that `camera` (nullptr: the overlay) sees.
void PaintNode(const Node& node, const Camera* camera, bool isRoot, Painter& painter) {
  if (!node.ActiveInHierarchy()) return;
  // isRoot exempts the canvas that started the walk; without it the panel would stop at its own
  // node.
  if (!isRoot && node.GetComponent<Canvas>()) return;  // a nested panel draws itself
  // The layer test hides only this node's own graphics; its children are still visited and tested
  // by their own layers.
  if (!camera || camera->DrawsLayer(node.Layer())) {
    const Mat4 model = node.LocalToWorld();
    if (auto* image = node.GetComponent<Image>(); image && image->Enabled()) {
      if (auto* rect = node.GetComponent<RectTransform>())
        painter.Quad(RectCorners(model, rect->LocalRect()), image->color, image->sprite);
    }
    if (auto* label = node.GetComponent<TextLabel>(); label && label->Enabled()) label->Paint(painter, model);
  }
  for (auto& child : node.Children()) PaintNode(*child, camera, false, painter);
}
}  // namespace

void Canvas::Collect(const DrawView& view, Painter&, DrawList& list) const {
  const bool cameraPanel = renderMode == RenderMode::ScreenSpaceCamera;
  // A view with a camera takes world-space panels and the panels bound to that camera; the overlay
  // view takes overlay panels and camera panels without a camera.
  const bool shown = view.camera ? renderMode == RenderMode::WorldSpace || (cameraPanel && worldCamera.Get() == view.camera)
                                 : renderMode == RenderMode::ScreenSpaceOverlay || (cameraPanel && !worldCamera);
  if (!shown) return;
  // The item captures this, so the canvas must still exist when the list runs it. The view is
  // captured by copy.
  auto draw = [this, view](Painter& p) {
    p.BeginQuads(view.viewProjection);
    PaintNode(GetNode(), view.camera, true, p);
    p.EndQuads();
  };
  const float distance = view.camera ? glm::length(GetNode().Position() - view.eye) : 0.0f;
  list.Add(DrawPass::SeeThrough, draw, sortingOrder, distance, DrawKind::Panel);
}

}  // namespace platform
