/*
 * Sets the label to its phone wording once, on the first frame; QuestCopy is registered as a field
 * but plays no part in the choice.
 */
#include "vr/PlatformSpecificText.h"

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(PlatformSpecificText) {
  type.Field("TextComponent", &PlatformSpecificText::TextComponent)
      .Field("QuestCopy", &PlatformSpecificText::QuestCopy)
      .Field("CardboardCopy", &PlatformSpecificText::CardboardCopy);
}

void PlatformSpecificText::OnFirstFrame() {
  // An unset label costs only a warning; nothing else happens.
  if (!TextComponent) {
    platform::Log::Warning("PlatformSpecificText on '" + GetNode().Name() + "' has no TextComponent to set");
    return;
  }
  TextComponent->text = CardboardCopy;
}

}  // namespace quillfern::vr
