/*
 * Registers Image with its tint, sprite path and ray-blocking flag as fields.
 */
#include "platform/ui/Image.h"

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(Image) {
  type.Field("color", &Image::color).Field("sprite", &Image::sprite).Field("raycastTarget", &Image::raycastTarget);
}

}  // namespace platform
