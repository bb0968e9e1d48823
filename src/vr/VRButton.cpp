/*
 * Turns hand contact, gaze dwell and screen taps into one virtual call, Clicked, which starts the
 * Feedback routine. Hand presses arrive through OnTriggerEnter, while OnFrame polls for taps and
 * advances the dwell. The pointer handlers only open and close a gaze visit by setting
 * gazeIsInside, gazeTime and clicked; Dwell does the counting between them. These handlers are
 * registered at creation or, with shouldDelayInteraction, once the countdown in OnFrame runs out.
 */
#include "vr/VRButton.h"

#include "presentation/AudioManager.h"
#include "platform/animation/Animator.h"
#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "platform/ui/Image.h"
#include "vr/GazeIndicator.h"
#include "vr/VRModes.h"
#include "vr/VRRigManager.h"

namespace quillfern::vr {

using platform::Engine;
using platform::Node;

VELMORA_REGISTER_ROOT(VRButton) {
  type.Field("shouldPlayAnimationOnTrigger", &VRButton::shouldPlayAnimationOnTrigger)
      .Field("animationName", &VRButton::animationName)
      .Field("shouldDelayFeedback", &VRButton::shouldDelayFeedback)
      .Field("shouldPlaySoundOnTrigger", &VRButton::shouldPlaySoundOnTrigger)
      .Field("shouldDelayInteraction", &VRButton::shouldDelayInteraction)
      .Field("interactionDelay", &VRButton::interactionDelay)
      .Field("GazeTimeout", &VRButton::GazeTimeout)
      .Field("clip", &VRButton::clip)
      .Field("DefaultColor", &VRButton::DefaultColor)
      .Field("EnterColor", &VRButton::EnterColor)
      .Field("SelectedColor", &VRButton::SelectedColor)
      .Field("onClick", &VRButton::onClick)
      .Field("cooldownDuration", &VRButton::cooldownDuration)
      .Method("Clicked", &VRButton::Clicked);
}

void VRButton::OnCreate() {
  if (auto* collider = GetNode().GetComponent<platform::Collider>()) collider->isTrigger = true;
  else platform::Log::Warning("VRButton on '" + GetNode().Name() + "' has no collider: hands and taps cannot press it");
  interactionDelayTimer = interactionDelay;
  uiImage = GetNode().GetComponent<platform::Image>();
  Tint(DefaultColor);
  if (!shouldDelayInteraction) RegisterPointerHandlers();
}

void VRButton::OnDestroy() {
  // No trigger is held if the button goes away before its interaction delay ends. Otherwise both
  // listeners must be removed, since they capture this button.
  if (!trigger_) return;
  trigger_->pointerEnter.Remove(enterListener_);
  trigger_->pointerExit.Remove(exitListener_);
}

void VRButton::RegisterPointerHandlers() {
  // An existing trigger on the node is reused, so its other listeners keep working; the stored ids
  // remove only this button's own two.
  platform::PointerEventTrigger* trigger = GetNode().GetComponent<platform::PointerEventTrigger>();
  if (!trigger) trigger = &GetNode().AddComponent<platform::PointerEventTrigger>();
  trigger_ = trigger;
  enterListener_ = trigger->pointerEnter.Add([this](const platform::PointerEventData& e) { OnGazeEnter(e); });
  exitListener_ = trigger->pointerExit.Add([this](const platform::PointerEventData& e) { OnGazeExit(e); });
}

void VRButton::Tint(const platform::Color& color) {
  if (uiImage) uiImage->color = color;
}

void VRButton::Clicked() { StartRoutine(Feedback(shouldDelayFeedback ? FEEDBACK_DELAY : 0.0f)); }

platform::Routine VRButton::Feedback(float delay) {
  // Dwell stops counting once this is set. An override of Clicked that never calls the base leaves
  // it false, and a resting gaze would then click again on each following frame.
  clicked = true;
  onClick.Invoke();
  if (delay > 0) co_await platform::Wait(delay);
  Tint(SelectedColor);
  if (shouldPlayAnimationOnTrigger)
    if (auto* animator = GetNode().GetComponent<platform::Animator>()) animator->Play(animationName);
  if (shouldPlaySoundOnTrigger && clip)
    if (auto* audio = audio::AudioManager::Instance()) audio->PlayClipAt(clip, GetNode().Position());
}

void VRButton::OnTriggerEnter(platform::Collider& other) {
  if (other.GetNode().Tag() != HAND) return;
  float now = platform::Time::GameTime();
  // With a cooldown of 2 s, a press at 5.0 blocks others until 7.0. The initial time of -2 lets a
  // press at game time 0 through, since 0 < -2 + 2 is false.
  if (now < lastActivationTime + cooldownDuration) return;
  lastActivationTime = now;
  // Read the hand's side before the click, whose listeners may remove the hand.
  Node* hand = other.GetNode().Parent();
  // A collider without a parent, or with a parent not named "Left", gives its pulse to the right
  // hand.
  bool left = hand && hand->Name().find("Left") != std::string::npos;
  Clicked();
  if (auto* rig = VRRigManager::Instance()) rig->HapticImpulse(left ? VRRigManager::LEFT_HAND : VRRigManager::RIGHT_HAND);
}

void VRButton::OnGazeEnter(const platform::PointerEventData&) {
  Tint(EnterColor);
  gazeIsInside = true;
  // A new visit: a click by voice, tap or hand before it must not stop its dwell.
  clicked = false;
  gazeTime = 0.0f;
}

void VRButton::OnGazeExit(const platform::PointerEventData&) {
  Tint(DefaultColor);
  gazeTime = 0.0f;
  gazeIsInside = false;
  clicked = false;
  GazeIndicator::Report(0.0f);
}

void VRButton::OnFrame() {
  if (shouldDelayInteraction) {
    interactionDelayTimer -= platform::Time::DeltaTime();
    if (interactionDelayTimer < 0) {
      RegisterPointerHandlers();
      // Clearing the flag ends the countdown, so the handlers are registered only once.
      shouldDelayInteraction = false;
    }
  }
  // Taps are checked even during the interaction delay, which holds back only the gaze.
  CheckTap();
  Dwell();
}

void VRButton::CheckTap() {
  const platform::Input& input = Engine::Current().GetInput();
  // Only the frame in which a single touch begins counts, so holding a finger down does not repeat
  // the click.
  if (input.TouchCount() != 1 || input.GetTouch(0).phase != platform::TouchPhase::Began) return;
  if (VRModes::IsXRCardboard()) return;
  platform::Camera* camera = platform::Camera::Main();
  if (!camera) return;
  platform::Vec3 origin, direction;
  camera->ScreenPointToRay(input.GetTouch(0).position, input.ScreenSize(), origin, direction);
  platform::RaycastHit hit;
  if (!platform::Physics::Raycast(origin, direction, platform::Physics::kInfinity,
                                  platform::Physics::kDefaultRaycastLayers, hit))
    return;
  // The ray must hit this very node; a hit on another node, even a child, is no press.
  if (hit.node == &GetNode()) Clicked();
}

void VRButton::Dwell() {
  if (!gazeIsInside || clicked) return;
  gazeTime += platform::Time::DeltaTime();
  GazeIndicator::Report(gazeTime / GazeTimeout);
  // With a 2 s timeout and frames of 0.5 s, the fourth frame reports 1.0 but does not click, as
  // 2.0 is not above 2.0; the fifth does.
  if (gazeTime > GazeTimeout) Clicked();
}

}  // namespace quillfern::vr
