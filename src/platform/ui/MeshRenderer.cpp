/*
 * Registers MeshRenderer with its mesh name, shared material and sorting order as fields.
 */
#include "platform/ui/MeshRenderer.h"

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(MeshRenderer) {
  type.Field("mesh", &MeshRenderer::mesh)
      .Field("sharedMaterial", &MeshRenderer::sharedMaterial)
      .Field("sortingOrder", &MeshRenderer::sortingOrder);
}

}  // namespace platform
