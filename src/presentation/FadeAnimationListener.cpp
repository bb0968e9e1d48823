/*
 * Deactivates its node when the bound method is called; the node is kept and can be activated
 * again.
 */
#include "presentation/FadeAnimationListener.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(FadeAnimationListener) { type.Method("Hidden", &FadeAnimationListener::Hidden); }

void FadeAnimationListener::Hidden() { GetNode().SetActive(false); }

}  // namespace quillfern::velmora
