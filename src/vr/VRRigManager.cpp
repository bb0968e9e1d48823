/*
 * Settles once, at creation, which of two rig nodes the run uses, destroys the other and records
 * the choice that the later calls read. Vibration requests become routines that switch a
 * controller's motors on, wait, then switch them off. With Cardboard chosen they return before
 * starting a routine.
 */
#include "vr/VRRigManager.h"

#include <string>

#include "platform/content/Registry.h"
#include "platform/haptics/Haptics.h"
#include "platform/log/Log.h"

namespace quillfern::vr {

using platform::Haptics::SetVibration;
using platform::TouchController;

VELMORA_REGISTER_ROOT(VRRigManager) {
  type.Field("oculusRig", &VRRigManager::oculusRig)
      .Field("cardboardRig", &VRRigManager::cardboardRig)
      .Field("headsetBuild", &VRRigManager::headsetBuild);
}

namespace {
bool IsActive(const platform::Ref<platform::Node>& rig) { return rig && rig->ActiveSelf(); }

// Controller 1 is the left one; anything else is taken as the right one.
TouchController ControllerOf(int hand) {
  return hand == VRRigManager::LEFT_HAND ? TouchController::Left : TouchController::Right;
}
}  // namespace

void VRRigManager::OnCreate() {
  if (!headsetBuild) {
    if (oculusRig) oculusRig->SetActive(false);
    if (cardboardRig) cardboardRig->SetActive(true);
  }
  if (IsActive(oculusRig) && IsActive(cardboardRig)) {
    platform::Log::Error("Should not have both rigs active. Deactivating Cardboard.");
    cardboardRig->SetActive(false);
  }
  // Only an active headset rig gives Oculus. With both rigs inactive or unset the answer is still
  // Cardboard, so the headset node is the one destroyed below.
  activeRigType_ = IsActive(oculusRig) ? RigType::Oculus : RigType::Cardboard;
  // A reference to the member itself, so that Reset below clears the public field and leaves no
  // handle to the destroyed node.
  platform::Ref<platform::Node>& unused = activeRigType_ == RigType::Oculus ? cardboardRig : oculusRig;
  if (unused) platform::Destroy(unused.Get());
  unused.Reset();
}

// Null when the chosen rig was not authored, so callers need to check the result.
platform::Node* VRRigManager::ActiveRig() const {
  return activeRigType_ == RigType::Cardboard ? cardboardRig.Get() : oculusRig.Get();
}

void VRRigManager::HapticImpulse(int hand) {
  if (activeRigType_ != RigType::Oculus) return;
  StartRoutine(Impulse(hand));
}

void VRRigManager::Vibrate(int hand, float time) {
  if (activeRigType_ != RigType::Oculus) return;
  StartRoutine(VibrateFor(hand, time));
}

platform::Routine VRRigManager::Impulse(int hand) {
  SetVibration(0.0f, 1.0f, ControllerOf(hand));
  co_await platform::EndOfFrame();
  co_await platform::EndOfFrame();
  SetVibration(0.0f, 0.0f, ControllerOf(hand));
}

platform::Routine VRRigManager::VibrateFor(int hand, float time) {
  SetVibration(1.0f, 1.0f, ControllerOf(hand));
  co_await platform::Wait(time);
  SetVibration(0.0f, 0.0f, ControllerOf(hand));
}

}  // namespace quillfern::vr
