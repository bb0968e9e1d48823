#pragma once
// A chair that binds the active avatar's lower body, chest and (when it holds hand targets) hands
// to itself through the avatar's IK solver. Until an avatar is active it waits, one frame at a
// time. Leaving the chair (disabling or destroying it) gives the arms back what they had.
#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace platform {
class FullBodyIK;
class Node;
}  // namespace platform

namespace quillfern::velmora {

class AvatarSeat : public platform::Component {
 public:
  // Where the seated body's parts go (authored).
  platform::Ref<platform::Node> pelvisTarget;
  platform::Ref<platform::Node> leftLegTarget;
  platform::Ref<platform::Node> rightLegTarget;
  platform::Ref<platform::Node> chestGoal;
  platform::Ref<platform::Node> leftHandTarget;
  platform::Ref<platform::Node> rightHandTarget;
  platform::Ref<platform::Node> leftElbowGoal;
  platform::Ref<platform::Node> rightElbowGoal;
  /// Put the hands on the chair's hand targets; set on the seat's first frame.
  bool lockHands = false;
  /// The solver being seated, found once an avatar is active.
  platform::Ref<platform::FullBodyIK> avatarIk;
  /// The arm settings saved before the hands were locked.
  platform::Ref<platform::Node> previousLeftHandTarget;
  platform::Ref<platform::Node> previousRightHandTarget;
  float previousElbowBendGoalWeight = 0.0f;

  /// (Re)binds the active avatar to this chair, as soon as there is one.
  void Sit();

 protected:
  /// Locks the hands and sits.
  void OnFirstFrame() override;
  /// Gives the arms back their saved targets and weight.
  void OnDisable() override;

 private:
  platform::Routine Bind();
  void LockHands(platform::FullBodyIK& ik);
};

}  // namespace quillfern::velmora
