/*
 * Seats the active avatar by pointing its solver at the chair's nodes. Sit starts the Bind
 * routine, which waits for a solver, sets the pelvis, leg and chest goals and then, if asked,
 * hands the arms to LockHands. The arm settings saved there are what OnDisable writes back. The
 * solver is remembered, so a later Sit binds without searching.
 */
#include "avatars/AvatarSeat.h"

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "platform/content/Registry.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AvatarSeat) {
  type.Field("pelvisTarget", &AvatarSeat::pelvisTarget)
      .Field("leftLegTarget", &AvatarSeat::leftLegTarget)
      .Field("rightLegTarget", &AvatarSeat::rightLegTarget)
      .Field("chestGoal", &AvatarSeat::chestGoal)
      .Field("leftHandTarget", &AvatarSeat::leftHandTarget)
      .Field("rightHandTarget", &AvatarSeat::rightHandTarget)
      .Field("leftElbowGoal", &AvatarSeat::leftElbowGoal)
      .Field("rightElbowGoal", &AvatarSeat::rightElbowGoal)
      .Field("lockHands", &AvatarSeat::lockHands)
      .Method("Sit", &AvatarSeat::Sit);
}

void AvatarSeat::OnFirstFrame() {
  // Set before Sit, because Bind reads the flag to decide about the hands.
  lockHands = true;
  Sit();
}

void AvatarSeat::Sit() {
  // Ends a Bind that is still waiting, so repeated calls do not leave several routines polling.
  StopAllRoutines();
  StartRoutine(Bind());
}

platform::Routine AvatarSeat::Bind() {
  while (!avatarIk) {
    AvatarManager* manager = AvatarManager::Existing();
    if (Avatar* avatar = manager ? manager->activeAvatar() : nullptr) avatarIk = avatar->ik;
    // Leaves before the wait, so the body is bound in the same frame its solver is found.
    if (avatarIk) break;
    co_await platform::EndOfFrame();
  }
  platform::FullBodyIK& ik = *avatarIk;
  ik.pelvisTarget = pelvisTarget;
  ik.leftLegTarget = leftLegTarget;
  ik.rightLegTarget = rightLegTarget;
  ik.chestGoal = chestGoal;
  // One hand target alone is not enough: both arms then stay as they were.
  if (lockHands && leftHandTarget && rightHandTarget) LockHands(ik);
}

void AvatarSeat::LockHands(platform::FullBodyIK& ik) {
  // The old values must be copied before the assignments below replace them.
  previousLeftHandTarget = ik.leftArmTarget;
  previousRightHandTarget = ik.rightArmTarget;
  previousElbowBendGoalWeight = ik.leftArmBendGoalWeight;
  ik.leftArmTarget = leftHandTarget;
  ik.leftArmBendGoal = leftElbowGoal;
  ik.leftArmBendGoalWeight = 1.0f;
  ik.rightArmTarget = rightHandTarget;
  ik.rightArmBendGoal = rightElbowGoal;
  ik.rightArmBendGoalWeight = 1.0f;
}

void AvatarSeat::OnDisable() {
  platform::FullBodyIK* ik = avatarIk.Get();
  // Empty saved targets mean there is nothing to give back, as when the hands were never locked.
  if (!ik || !previousLeftHandTarget || !previousRightHandTarget) return;
  ik->leftArmTarget = previousLeftHandTarget;
  ik->rightArmTarget = previousRightHandTarget;
  ik->leftArmBendGoalWeight = previousElbowBendGoalWeight;
  ik->rightArmBendGoalWeight = previousElbowBendGoalWeight;
}

}  // namespace quillfern::velmora
