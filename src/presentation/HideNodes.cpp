/*
 * Deactivates the listed nodes once, at creation; nothing here shows them again or hides them a
 * second time.
 */
#include "presentation/HideNodes.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(HideNodes) { type.Field("targets", &HideNodes::targets); }

void HideNodes::OnCreate() {
  for (const auto& target : targets)
    if (platform::Node* node = target.Get()) node->SetActive(false);
}

}  // namespace quillfern::velmora
