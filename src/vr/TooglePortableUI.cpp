/*
 * Only registers the node list, so that it can be authored.
 */
#include "vr/TooglePortableUI.h"

#include "platform/content/Registry.h"

namespace quillfern::vr {
VELMORA_REGISTER_ROOT(TooglePortableUI) { type.Field("uiObjects", &TooglePortableUI::uiObjects); }
}  // namespace quillfern::vr
