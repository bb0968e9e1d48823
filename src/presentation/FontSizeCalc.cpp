/*
 * Logs the font size that makes up for a label's accumulated scale; the label itself is not
 * changed.
 */
#include "presentation/FontSizeCalc.h"

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "presentation/NumberText.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(FontSizeCalc) { type.Method("CalcSize", &FontSizeCalc::CalcSize); }

void FontSizeCalc::CalcSize() {
  // Both label kinds (world-space and panel text) derive from TextLabel.
  auto* label = GetNode().GetComponent<platform::TextLabel>();
  if (!label) return;
  float total = label->fontScale;
  // Starts at this node and climbs to the root. With font scale 1 and X scales 0.5 and 0.1, the
  // total is 0.05.
  for (const platform::Node* node = &GetNode(); node; node = node->Parent()) total *= node->LocalScale().x;
  platform::Log::Info("Total scale: " + NumberText(total));
  // Dividing by the total cancels the scale: size 36 at total 0.05 gives about 10.3.
  platform::Log::Info("Font size for starting sequence" + NumberText(label->fontSize * START_SEQUENCE_FONT_FACTOR / total));
}

}  // namespace quillfern::velmora
