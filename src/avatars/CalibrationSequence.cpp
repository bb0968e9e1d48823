/*
 * Drives the step from two sides: OnFrame makes the choice buttons and moves the spheres every
 * frame, while the Timeline routine waits for a choice and then for the phrase. OnCreate first
 * copies the scenario's settings, which decide whether there is a choice to wait for. The two
 * sides meet in avatarsButtons, which OnFrame fills and Timeline clears from the scene, and in the
 * panels that both switch. The voice wait ends through ctaWasCompleted, after which the base
 * class's timeline takes over.
 */
#include "avatars/CalibrationSequence.h"

#include <cmath>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

using quillfern::velmora::AvatarManager;

VELMORA_REGISTER(CalibrationSequence, CTASequence) {
  type.Field("avatarInstructions", &CalibrationSequence::avatarInstructions)
      .Field("heightFillHolder", &CalibrationSequence::heightFillHolder)
      .Field("ballsInstruction", &CalibrationSequence::ballsInstruction)
      .Field("interactionBallsHolder", &CalibrationSequence::interactionBallsHolder)
      .Field("voicePanel", &CalibrationSequence::voicePanel)
      .Field("voiceInstructions", &CalibrationSequence::voiceInstructions)
      .Field("voiceErrorText", &CalibrationSequence::voiceErrorText)
      .Field("voiceDetectionTimeout", &CalibrationSequence::voiceDetectionTimeout);
}

namespace {

// How far a choice button is raised above where its template puts it, in metres.
constexpr float kButtonRaise = 0.2f;
// The spheres' slow bob: angular speed of game time, and reach per frame.
constexpr float kBobSpeed = 0.3f;
constexpr float kBobStep = 0.0002f;

void SetActive(const platform::Ref<platform::Node>& node, bool active) {
  if (node) node->SetActive(active);
}

bool AnyActiveDescendant(const platform::Node& node) {
  for (const auto& child : node.Children())
    if (child->ActiveSelf() || AnyActiveDescendant(*child)) return true;
  return false;
}

}  // namespace

// Without a scenario manager or an active scenario both fields keep the values they had, so by
// default no avatar choice is offered.
void CalibrationSequence::OnCreate() {
  quillfern::velmora::ScenarioManager* scenarios = quillfern::velmora::ScenarioManager::Instance();
  if (!scenarios || !scenarios->activeScenario) return;
  ShouldShowAvatarSelection = scenarios->activeScenario->ShouldShowAvatarSelection;
  ctaPhrase = scenarios->activeScenario->CtaPhrase;
}

void CalibrationSequence::OnFrame() {
  CTASequence::OnFrame();
  // An empty list means that nothing was made yet, so a manager or content that is not there on
  // one frame is tried again on the next.
  if (ShouldShowAvatarSelection && avatarsButtons.empty()) MakeAvatarButtons();
  UpdateBalls();
  if (dismissBallInstructions && ballsInstruction && ballsInstruction->ActiveSelf()) ballsInstruction->SetActive(false);
}

void CalibrationSequence::MakeAvatarButtons() {
  AvatarManager* manager = AvatarManager::Instance();
  platform::Content* content = platform::Content::Current();
  if (!manager || !content) return;
  for (const platform::Ref<quillfern::velmora::Avatar>& avatar : manager->Avatars()) {
    if (!avatar || !avatar->button) continue;
    platform::Node* button = content->Instantiate(*avatar->button, &GetNode());
    if (!button) continue;
    button->SetPosition(button->Position() + platform::Vec3(0.0f, kButtonRaise, 0.0f));
    avatarsButtons.push_back(button);
  }
}

void CalibrationSequence::UpdateBalls() {
  platform::Node* holder = interactionBallsHolder.Get();
  if (!holder || !holder->ActiveInHierarchy() || holder->ChildCount() == 0) return;
  // A sphere counts as touched once it is inactive. When none is left, the first child is switched
  // on again, so this test fails on the next frame. The holder's own activity was checked above,
  // so hiding the holder is not mistaken for touching every sphere.
  if (!AnyActiveDescendant(*holder)) {
    holder->Child(0)->SetActive(true);
    dismissBallInstructions = true;
  }
  // The sine is added to the position rather than assigned, so it acts as a step: the spheres
  // drift one way while it is positive and back while it is negative.
  const float bob = std::sin(platform::Time::GameTime() * kBobSpeed) * kBobStep;
  for (const auto& ball : holder->Children())
    if (ball->ActiveSelf()) ball->SetPosition(ball->Position() + ball->Up() * bob);
}

platform::Routine CalibrationSequence::Timeline() {
  if (auto* environment = quillfern::velmora::VelmoraAbstractEnvironment::Instance()) environment->ReSeatAvatar();
  if (ShouldShowAvatarSelection) {
    if (avatarInstructions && !avatarInstructions->ActiveSelf()) avatarInstructions->SetActive(true);
    // A missing manager counts as no choice yet, so the routine goes on waiting instead of
    // failing.
    co_await platform::Until([] {
      AvatarManager* manager = AvatarManager::Existing();
      return manager && manager->activeAvatar();
    });
    // The nodes are destroyed but the list keeps its entries; if it were emptied, OnFrame would
    // make the buttons again.
    for (const platform::Ref<platform::Node>& button : avatarsButtons)
      if (button) platform::Destroy(button.Get());
  }
  SetActive(avatarInstructions, false);
  SetActive(heightFillHolder, false);
  SetActive(ballsInstruction, false);
  SetActive(interactionBallsHolder, false);
  SetActive(voicePanel, true);
  StartRecording();
  co_await WaitForVoice();
  co_await CTASequence::Timeline();
}

platform::Routine CalibrationSequence::WaitForVoice() {
  // Once the hint is up, counting stops and the hint is not triggered again, but the loop still
  // runs: with a timeout of 15, a phrase completed after 20 seconds ends the wait as usual.
  float waited = 0.0f;
  bool counting = true;
  while (!ctaWasCompleted) {
    if (counting) waited += platform::Time::DeltaTime();
    if (counting && waited >= voiceDetectionTimeout) {
      SetActive(voiceInstructions, false);
      SetActive(voiceErrorText, true);
      errorHintShown_ = true;
      counting = false;
    }
    co_await platform::EndOfFrame();
  }
}
