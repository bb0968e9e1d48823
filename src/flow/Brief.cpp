/*
 * Registers the brief's text and its two portrait paths as named content fields.
 */
#include "flow/Brief.h"

#include "platform/content/Registry.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(Brief) {
  type.Field("briefText", &Brief::briefText).Field("mugshot1", &Brief::mugshot1).Field("mugshot2", &Brief::mugshot2);
}

}  // namespace quillfern::velmora
