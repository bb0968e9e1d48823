/*
 * Shows one brief from the active scenario and activates the call to action once the reader
 * reaches the end. OnCreate picks the brief and fills the label and portraits; OnFirstFrame starts
 * CalculateHeight, which measures the laid-out text and sets timesToScroll. From then on
 * ScrollDown and ScrollUp keep timesScrolled between 0 and timesToScroll, and that count decides
 * which scroll buttons show.
 */
#include "flow/BriefSequence.h"

#include <cmath>

#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"
#include "vr/VRButton.h"

namespace quillfern::velmora {

struct BriefSequenceRegistration {
  static void Describe(platform::TypeBuilder<BriefSequence>& type) {
    type.Field("scrollContent", &BriefSequence::scrollContent)
        .Field("viewport", &BriefSequence::viewport)
        .Field("briefText", &BriefSequence::briefText)
        .Field("downButton", &BriefSequence::downButton)
        .Field("upButton", &BriefSequence::upButton)
        .Field("mugshot1", &BriefSequence::mugshot1)
        .Field("mugshot2", &BriefSequence::mugshot2)
        .Method("ScrollDown", &BriefSequence::ScrollDown)
        .Method("ScrollUp", &BriefSequence::ScrollUp);
  }
};

VELMORA_REGISTER(BriefSequence, CTASequence) { BriefSequenceRegistration::Describe(type); }

namespace {

void Show(platform::Node* node, bool visible) {
  if (node) node->SetActive(visible);
}

void ShowPortrait(platform::Image* image, const std::string& sprite) {
  // An empty path leaves the node's visibility as it was; nothing here hides a portrait.
  if (!image || sprite.empty()) return;
  image->sprite = sprite;
  image->GetNode().SetActive(true);
}

}  // namespace

void BriefSequence::OnCreate() {
  CTASequence::OnCreate();
  ctaType = CTAType::Button;
  if (briefText) briefText->sizeToContent = true;
  ScenarioManager* scenarios = ScenarioManager::Instance();
  Scenario* scenario = scenarios ? scenarios->activeScenario.get() : nullptr;
  if (!scenario) return;
  const int index = scenario->BriefIndex;
  if (index < 0 || size_t(index) >= scenario->Briefs.size() || !scenario->Briefs[size_t(index)]) {
    platform::Log::Error("BriefSequence on '" + GetNode().Name() + "': the scenario " + scenario->AssetPath() +
                         " has no brief at BriefIndex " + std::to_string(index) + " (it holds " +
                         std::to_string(scenario->Briefs.size()) + ")");
    return;
  }
  // The checks above rule out an empty slot, so LoadBrief can dereference brief without a test.
  brief = scenario->Briefs[size_t(index)];
  LoadBrief();
}

void BriefSequence::LoadBrief() {
  if (briefText) briefText->text = brief->briefText;
  ShowPortrait(mugshot1.Get(), brief->mugshot1);
  ShowPortrait(mugshot2.Get(), brief->mugshot2);
}

void BriefSequence::OnFirstFrame() {
  CTASequence::OnFirstFrame();
  StartRoutine(CalculateHeight());
}

float BriefSequence::ViewportHeight() const { return viewport ? viewport->Size().y : 0.0f; }

platform::Routine BriefSequence::CalculateHeight() {
  // The panel lays the text box out during the frame; its size is known at the end of it.
  co_await platform::EndOfFrame();
  auto* textBox = briefText ? briefText->GetNode().GetComponent<platform::RectTransform>() : nullptr;
  const float viewportHeight = ViewportHeight();
  // A missing text box or viewport measures 0 and leaves timesToScroll at 0. With a viewport of
  // 400, a text of 1000 gives 600 / 400 = 1.5, rounded up to 2 steps; a text of 800 gives exactly
  // 1, and the small amount subtracted keeps float error from raising that to 2.
  const float textHeight = textBox ? textBox->Size().y : 0.0f;
  // Each step moves one viewport height; the last one brings the end of the text into view.
  if (viewportHeight > 0.0f && viewportHeight < textHeight)
    timesToScroll = int(std::ceil((textHeight - viewportHeight) / viewportHeight - 1e-4f));
  // A long text stops here and leaves the call to action to ScrollDown. A text that fits has no
  // scroll steps, so both buttons go and the call to action shows at once.
  if (timesToScroll > 0) co_return;
  Show(downButton.Get(), false);
  Show(upButton.Get(), false);
  ShowCta();
}

void BriefSequence::ShowCta() {
  if (cta) cta->GetNode().SetActive(true);
}

void BriefSequence::ScrollDown() {
  // Both counts are 0 until the text is measured, so an earlier press does nothing.
  if (timesScrolled == timesToScroll) return;
  timesScrolled += 1;
  if (timesScrolled == timesToScroll) {
    ShowCta();
    Show(downButton.Get(), false);
  }
  if (timesScrolled > 0) Show(upButton.Get(), true);
  // The last step is a full one too: with a text of 1000 and a viewport of 400, the second press
  // moves 400 although only 200 remain.
  if (scrollContent) scrollContent->anchoredPosition = {0.0f, scrollContent->anchoredPosition.y + ViewportHeight()};
}

void BriefSequence::ScrollUp() {
  if (timesScrolled == 0) return;
  timesScrolled -= 1;
  // After a step back there is more text below, so the down button returns; a call to action
  // already shown stays.
  Show(downButton.Get(), true);
  if (timesScrolled == 0) Show(upButton.Get(), false);
  if (scrollContent) scrollContent->anchoredPosition = {0.0f, scrollContent->anchoredPosition.y - ViewportHeight()};
}

}  // namespace quillfern::velmora
