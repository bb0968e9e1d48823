#pragma once
// A brief: the next of the active scenario's briefs, in a viewport that scrolls one viewport
// height per press. The call-to-action button appears once the end of the text is in view.
#include <memory>

#include "flow/Brief.h"
#include "flow/CTASequence.h"

namespace platform {
class Image;
class RectTransform;
class TextLabel;
}  // namespace platform

namespace quillfern::velmora {

class BriefSequence : public CTASequence {
 public:
  /// The scrolled content; its anchored position moves.
  platform::Ref<platform::RectTransform> scrollContent;
  /// The visible window; its height is one scroll step.
  platform::Ref<platform::RectTransform> viewport;
  /// Shows the brief's text; sizes its box to the text.
  platform::Ref<platform::TextLabel> briefText;
  /// Scrolls the content down; hidden at the end of the text.
  platform::Ref<platform::Node> downButton;
  /// Scrolls the content back up; hidden at the start of the text.
  platform::Ref<platform::Node> upButton;
  /// First portrait; its node is shown when the brief has one.
  platform::Ref<platform::Image> mugshot1;
  /// Second portrait; its node is shown when the brief has one.
  platform::Ref<platform::Image> mugshot2;

  /// Moves the content up by one viewport height, until the end of the text is in view.
  void ScrollDown();
  /// Moves the content back down by one viewport height, until the start.
  void ScrollUp();
  /// Scroll steps taken so far (tests, tools).
  int TimesScrolled() const { return timesScrolled; }
  /// Scroll steps the text needs (0 when it fits).
  int TimesToScroll() const { return timesToScroll; }

 protected:
  /// Completes by button; takes the brief at the scenario's BriefIndex and shows it.
  void OnCreate() override;
  /// CTASequence's first frame, then measures the text once it has been laid out.
  void OnFirstFrame() override;

 private:
  friend struct BriefSequenceRegistration;
  void LoadBrief();
  platform::Routine CalculateHeight();
  void ShowCta();
  float ViewportHeight() const;

  std::shared_ptr<Brief> brief;
  int timesScrolled = 0;
  int timesToScroll = 0;
};

}  // namespace quillfern::velmora
