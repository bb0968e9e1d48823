/*
 * Turns a few body lengths into scales and bone positions, once, on the first frame. Stored
 * measurements, when asked for, are read, bounded and checked before they replace the authored
 * ones; a bad one stops the resize. Resize then works from the outside in: the whole node, the
 * clavicles, and last the arms, whose stretch is worked out relative to the node's new scale. Each
 * stage checks its ratio before using it.
 */
#include "avatars/RescaleVR.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/settings/Settings.h"
#include "presentation/NumberText.h"

using quillfern::velmora::NumberText;

VELMORA_REGISTER_ROOT(RescaleVR) {
  type.Field("getPlayerMeasurementsFromStoredSettings", &RescaleVR::getPlayerMeasurementsFromStoredSettings)
      .Field("minPlayerHandsDist", &RescaleVR::minPlayerHandsDist)
      .Field("maxPlayerHandsDist", &RescaleVR::maxPlayerHandsDist)
      .Field("minPlayerShouldersDist", &RescaleVR::minPlayerShouldersDist)
      .Field("maxPlayerShouldersDist", &RescaleVR::maxPlayerShouldersDist)
      .Field("playerHandsDistance", &RescaleVR::playerHandsDistance)
      .Field("playerShouldersDistance", &RescaleVR::playerShouldersDistance)
      .Field("avatarHeight", &RescaleVR::avatarHeight)
      .Field("avatarHandsDistance", &RescaleVR::avatarHandsDistance)
      .Field("avatarShouldersDistance", &RescaleVR::avatarShouldersDistance)
      .Field("rightClavicle", &RescaleVR::rightClavicle)
      .Field("leftClavicle", &RescaleVR::leftClavicle)
      .Field("rightShoulder", &RescaleVR::rightShoulder)
      .Field("leftShoulder", &RescaleVR::leftShoulder)
      .Field("rightHand", &RescaleVR::rightHand)
      .Field("leftHand", &RescaleVR::leftHand)
      .Field("eyePosition", &RescaleVR::eyePosition);
}

namespace {

constexpr const char* kHandsSetting = "PlayerHandsDistance";
constexpr const char* kShouldersSetting = "PlayerShoulderDistance";
// The player's arm span reaches a little beyond the avatar's height for the same build.
constexpr float kSpanToHeight = 1.1f;

// A stored measurement raised to `low`, then lowered to `high`; NaN when it is missing or not a
// number, with `problem` (unless it already holds an earlier one) saying which.
float StoredMeasurement(const char* key, float low, float high, std::string& problem) {
  const float value = platform::Settings::GetFloat(key, std::numeric_limits<float>::quiet_NaN());
  // The upper bound is applied last and so wins if the bounds are crossed. With bounds 100 and
  // 200, a stored 230 becomes 200 and 80 becomes 100.
  if (!std::isnan(value)) return std::min(std::max(value, low), high);
  if (problem.empty())
    problem = std::string(key) + (platform::Settings::HasKey(key) ? " is stored but is not a number" : " is not stored");
  return value;
}

// Rejects NaN and infinity as well as zero and negative values, so the result of a division by
// zero can be tested here after the fact.
bool Usable(float length) { return std::isfinite(length) && length > 0.0f; }

}  // namespace

void RescaleVR::OnFirstFrame() {
  if (getPlayerMeasurementsFromStoredSettings && !ReadStoredMeasurements()) return;
  Resize();
}

bool RescaleVR::ReadStoredMeasurements() {
  std::string problem;
  const float hands = StoredMeasurement(kHandsSetting, minPlayerHandsDist, maxPlayerHandsDist, problem);
  const float shoulders = StoredMeasurement(kShouldersSetting, minPlayerShouldersDist, maxPlayerShouldersDist, problem);
  // Bounding can itself give an unusable length: with both bounds at their default of 0, every
  // stored number becomes 0. Only the first problem found is reported.
  if (problem.empty() && !Usable(hands))
    problem = std::string(kHandsSetting) + " comes to " + NumberText(hands) + " within its bounds [" +
              NumberText(minPlayerHandsDist) + ", " + NumberText(maxPlayerHandsDist) + "]";
  if (problem.empty() && !Usable(shoulders))
    problem = std::string(kShouldersSetting) + " comes to " + NumberText(shoulders) + " within its bounds [" +
              NumberText(minPlayerShouldersDist) + ", " + NumberText(maxPlayerShouldersDist) + "]";
  if (!problem.empty()) {
    platform::Log::Warning("RescaleVR on '" + GetNode().Name() + "': " + problem +
                           "; the player's measurements must be positive numbers, so the body keeps its proportions");
    return false;
  }
  // Both fields are written only after both values have passed, so a failed read never leaves one
  // stored and one authored measurement mixed.
  playerHandsDistance = hands;
  playerShouldersDistance = shoulders;
  return true;
}

// With the defaults this is 165 × 1.1 / 180, about 1.008. An avatar height of 0 gives infinity or
// NaN, which Resize turns away.
float RescaleVR::BodyScale() const { return playerHandsDistance * kSpanToHeight / avatarHeight; }

void RescaleVR::Resize() {
  const float k = BodyScale();
  if (!Usable(k)) {
    platform::Log::Warning("RescaleVR on '" + GetNode().Name() + "': a hands distance of " + NumberText(playerHandsDistance) +
                           " over an avatar height of " + NumberText(avatarHeight) + " is no size; the body keeps its proportions");
    return;
  }
  GetNode().SetLocalScale(platform::Vec3(k));
  // Without the avatar's shoulder width there is no ratio to spread the clavicles by.
  if (rightClavicle && leftClavicle && Usable(avatarShouldersDistance) &&
      Usable(glm::length(rightClavicle->Position() - leftClavicle->Position()))) {
    // Both positions are copied before either clavicle moves, so the middle and the direction come
    // from the same pose. The condition above rules out coinciding clavicles, for which normalize
    // would have no direction.
    const platform::Vec3 right = rightClavicle->Position(), left = leftClavicle->Position();
    const platform::Vec3 middle = (right + left) * 0.5f;
    const platform::Vec3 across = glm::normalize(right - left);
    // The clavicles move evenly about their middle, which stays put. With k = 1, a half distance
    // of 10 and shoulder widths of 44 over 40, each ends 11 from the middle.
    const float half = k * glm::length(right - middle) * (playerShouldersDistance / avatarShouldersDistance);
    rightClavicle->SetPosition(middle + across * half);
    leftClavicle->SetPosition(middle - across * half);
  }
  // One arm is half of what the span leaves after the shoulders: a span of 165 and a width of 0
  // give 82.5.
  const float playerArm = (playerHandsDistance - playerShouldersDistance) * 0.5f;
  // The node's scale already lengthens the avatar's arm by k, so the stretch covers only the
  // remainder. With the defaults that is 82.5 over about 70.6, or roughly 1.17.
  const float avatarArm = k * ((avatarHandsDistance - avatarShouldersDistance) * 0.5f);
  const float stretch = playerArm / avatarArm;
  // An avatar arm of 0 or a player arm of 0 ends here; the body scale and clavicle positions set
  // above remain.
  if (!Usable(stretch)) return;
  for (const auto* shoulder : {&rightShoulder, &leftShoulder})
    if (*shoulder) (*shoulder)->SetLocalScale(platform::Vec3(stretch));
  // The inverse cancels the stretch a hand inherits from its shoulder: 1.25 on the shoulder and
  // 0.8 on the hand multiply to 1.
  for (const auto* hand : {&rightHand, &leftHand})
    if (*hand) (*hand)->SetLocalScale(platform::Vec3(1.0f / stretch));
}
