/*
 * Swaps the two panels of the start screen: each method activates one node and deactivates the
 * other, while the step's course is left to the base class.
 */
#include "flow/StartSequence.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER(StartSequence, CTASequence) {
  type.Field("mainPanel", &StartSequence::mainPanel)
      .Field("ppPanel", &StartSequence::ppPanel)
      .Method("ShowMainPanel", &StartSequence::ShowMainPanel)
      .Method("ShowPPPanel", &StartSequence::ShowPPPanel);
}

namespace {
// An unassigned panel is skipped, so the other one is still switched.
void Show(platform::Node* node, bool visible) {
  if (node) node->SetActive(visible);
}
}  // namespace

void StartSequence::ShowMainPanel() {
  Show(mainPanel.Get(), true);
  Show(ppPanel.Get(), false);
}

void StartSequence::ShowPPPanel() {
  Show(mainPanel.Get(), false);
  Show(ppPanel.Get(), true);
}

}  // namespace quillfern::velmora
