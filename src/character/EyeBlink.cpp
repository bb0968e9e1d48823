/*
 * Runs the lids on a timer: OnFirstFrame fills in missing bones and open positions and opens the
 * lids, then OnFrame compares game time with changeTime and calls Blink to switch. Blink writes
 * the pose, the time and the state together, so the length of each state is counted from the
 * moment its pose was set.
 */
#include "character/EyeBlink.h"

#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/random/Random.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace quillfern::velmora {

using platform::Node;
namespace math = platform::math;

VELMORA_REGISTER_ROOT(EyelidBlinkData) {
  type.Field("bone", &EyelidBlinkData::bone)
      .Field("useOpenLocalPositionAtStart", &EyelidBlinkData::useOpenLocalPositionAtStart)
      .Field("openLocalPosition", &EyelidBlinkData::openLocalPosition)
      .Field("closedLocalPosition", &EyelidBlinkData::closedLocalPosition);
}

VELMORA_REGISTER_ROOT(EyeBlink) {
  type.Field("updateRotations", &EyeBlink::updateRotations)
      .Field("eyes", &EyeBlink::eyes)
      .Field("axis", &EyeBlink::axis)
      .Field("closedAngle", &EyeBlink::closedAngle)
      .Field("openAngle", &EyeBlink::openAngle)
      .Field("updateTranslations", &EyeBlink::updateTranslations)
      .Field("translationData", &EyeBlink::translationData)
      .Field("timeClosed", &EyeBlink::timeClosed)
      .Field("minOpenTime", &EyeBlink::minOpenTime)
      .Field("blinkChance", &EyeBlink::blinkChance)
      .EnumField("state", &EyeBlink::state, {{"Open", 0}, {"Moving", 1}, {"Closed", 2}});
}

void EyeBlink::OnFirstFrame() {
  if (eyes.empty())
    if (auto* humanoid = GetNode().GetComponentInParent<platform::Humanoid>(); humanoid && humanoid->Bind())
      for (platform::HumanBone lid : {platform::HumanBone::LeftUpperEyelid, platform::HumanBone::RightUpperEyelid})
        if (Node* bone = humanoid->Bone(lid)) eyes.emplace_back(bone);
  // Must come before Blink(true), which would overwrite the bone's authored position with whatever
  // openLocalPosition held.
  for (EyelidBlinkData& data : translationData)
    if (data.useOpenLocalPositionAtStart && data.bone) data.openLocalPosition = data.bone->LocalPosition();
  // Also starts the open time, so the first blink cannot come before minOpenTime has passed.
  Blink(true);
}

void EyeBlink::Blink(bool open) {
  // The axis scaled by the angle gives the Euler degrees: axis (-1, 0, 0) with an angle of 30 sets
  // the lid to (-30, 0, 0), replacing its local rotation instead of adding to it.
  if (updateRotations)
    for (auto& eye : eyes)
      if (Node* lid = eye.Get()) lid->SetLocalRotation(math::Euler(axis * (open ? openAngle : closedAngle)));
  if (updateTranslations)
    for (EyelidBlinkData& data : translationData)
      if (Node* bone = data.bone.Get()) bone->SetLocalPosition(open ? data.openLocalPosition : data.closedLocalPosition);
  changeTime = platform::Time::GameTime();
  state = open ? State::Open : State::Closed;
}

void EyeBlink::OnFrame() {
  const float now = platform::Time::GameTime();
  if (state == State::Closed && now > changeTime + timeClosed) {
    Blink(true);
  } else if (state == State::Open && now - changeTime > minOpenTime) {
    // A chance of 0.005 per frame means 200 frames on average until the blink, about 3.3 seconds
    // at 60 frames a second, on top of minOpenTime.
    if (platform::Random::Value() < blinkChance) Blink(false);
  }
}

}  // namespace quillfern::velmora
