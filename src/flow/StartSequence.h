#pragma once
// The start screen: a title panel and a second panel about privacy, swapped by authored
// buttons; the step ends like any call-to-action step.
#include "flow/CTASequence.h"

namespace quillfern::velmora {

class StartSequence : public CTASequence {
 public:
  /// The title panel.
  platform::Ref<platform::Node> mainPanel;
  /// The privacy panel.
  platform::Ref<platform::Node> ppPanel;

  /// Shows the title panel and hides the privacy panel.
  void ShowMainPanel();
  /// Shows the privacy panel and hides the title panel.
  void ShowPPPanel();
};

}  // namespace quillfern::velmora
