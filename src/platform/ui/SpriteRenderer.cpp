/*
 * Registers SpriteRenderer with its sprite path, tint, quad size and sorting order as fields.
 */
#include "platform/ui/SpriteRenderer.h"

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(SpriteRenderer) {
  type.Field("sprite", &SpriteRenderer::sprite)
      .Field("color", &SpriteRenderer::color)
      .Field("size", &SpriteRenderer::size)
      .Field("sortingOrder", &SpriteRenderer::sortingOrder);
}

}  // namespace platform
