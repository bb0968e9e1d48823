/*
 * Queues a sprite as a see-through item that carries its sorting order and its distance from the
 * eye, and draws it as a single quad when the item runs.
 */
#include "platform/graphics/SpriteRenderer.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(SpriteRenderer) {
  type.Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("size", &SpriteRenderer::size)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder);
}

void SpriteRenderer::Collect(const DrawView& view, Painter&, DrawList& list) const {
  if (!view.camera || !view.camera->DrawsLayer(GetNode().Layer())) return;
  auto draw = [this, viewProjection = view.viewProjection](Painter& p) {
    p.BeginQuads(viewProjection);
    // The rectangle starts at minus half the size to centre it: a size of 2 by 1 spans -1 to 1
    // across and -0.5 to 0.5 up.
    p.Quad(RectCorners(GetNode().LocalToWorld(), {-size.x * 0.5f, -size.y * 0.5f, size.x, size.y}), color, sprite);
    p.EndQuads();
  };
  list.Add(DrawPass::SeeThrough, draw, sortingOrder, glm::length(GetNode().Position() - view.eye), DrawKind::Sprite);
}

}  // namespace platform
