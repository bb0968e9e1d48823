#pragma once
// The line of the closing panel that tells the trainee where this run's report page is: when it
// is enabled (the panel shows) it says the page's path, once the run's history has written one,
// and keeps its line hidden when there is none (no history, or no answer yet).
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class TextLabel;
}  // namespace platform

namespace quillfern::persistence {

class ReportNotice : public platform::Component {
 public:
  /// The label that says it; its node shows only while there is a page (authored).
  platform::Ref<platform::TextLabel> label;

 protected:
  /// Fills in or hides the line.
  void OnEnable() override;
};

}  // namespace quillfern::persistence
