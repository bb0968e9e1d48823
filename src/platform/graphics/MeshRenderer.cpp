/*
 * Offers a node's built-in mesh to the draw list of each camera view, culled by a bounding sphere
 * and put in the opaque or see-through pass. The item queued is a closure that runs later in the
 * frame, so the component must still exist then.
 */
#include "platform/graphics/MeshRenderer.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/graphics/ViewVolume.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(MeshRenderer) {
  type.Field("mesh", &MeshRenderer::mesh)
      .Field("sharedMaterial", &MeshRenderer::sharedMaterial)
      .Field("sortingOrder", &MeshRenderer::sortingOrder);
}

void MeshRenderer::Collect(const DrawView& view, Painter& painter, DrawList& list) const {
  if (!view.camera || !view.camera->DrawsLayer(GetNode().Layer())) return;
  // Left out when no eye can see it. (An unknown mesh has no reach: it is reported once and
  // draws nothing.)
  const float reach = painter.MeshReach(mesh);
  if (reach >= 0.0f && !SphereInView(view.viewProjection, Transformed(GetNode().LocalToWorld(), {Vec3(0.0f), reach}))) return;
  const Material* material = sharedMaterial.get();
  const bool seeThrough = material && (material->DeclaresSeeThrough() || painter.TextureHasAlpha(material->texture));
  // The view's matrix is copied; mesh, material and transform are read through `this` when the
  // item is drawn.
  auto draw = [this, viewProjection = view.viewProjection](Painter& p) {
    p.Mesh(mesh, sharedMaterial.get(), GetNode().LocalToWorld(), viewProjection);
  };
  const float distance = glm::length(GetNode().Position() - view.eye);
  // Opaque items pass order 0: sortingOrder counts just among see-through ones.
  if (!seeThrough) {
    list.Add(DrawPass::Opaque, draw, 0, distance);
    return;
  }
  list.Add(DrawPass::SeeThrough, draw, sortingOrder, distance, DrawKind::Mesh);
}

}  // namespace platform
