#pragma once
// Picks the phone build's wording of a text when it starts: the Cardboard copy replaces the label's
// text (the headset copy is kept for the headset build).
#include <string>

#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "platform/ui/TextLabel.h"

namespace quillfern::vr {

class PlatformSpecificText : public platform::Component {
 public:
  /// The label whose text is replaced (authored).
  platform::Ref<platform::TextLabel> TextComponent;
  /// The headset wording (authored).
  std::string QuestCopy;
  /// The phone wording (authored).
  std::string CardboardCopy;

 protected:
  void OnFirstFrame() override;
};

}  // namespace quillfern::vr
