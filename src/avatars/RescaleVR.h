#pragma once
// Fits a body's proportions to the player's measurements when it starts: the whole node scales
// with the player's arm span over the avatar's height, the clavicles spread to the player's
// shoulder width, and the upper arms stretch to the player's arm length while the hands keep
// their size. Lengths are in one consistent unit (the defaults are centimetres). Measurements
// that would divide by zero leave the part they size as it is.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class Node;
}

class RescaleVR : public platform::Component {
 public:
  /// Read the player's measurements from the stored settings when starting.
  bool getPlayerMeasurementsFromStoredSettings = false;
  /// Bounds of the stored hands distance.
  float minPlayerHandsDist = 0.0f;
  float maxPlayerHandsDist = 0.0f;
  /// Bounds of the stored shoulders distance.
  float minPlayerShouldersDist = 0.0f;
  float maxPlayerShouldersDist = 0.0f;
  /// The player's arm span, and shoulder width.
  float playerHandsDistance = 165.0f;
  float playerShouldersDistance = 0.0f;
  /// The avatar's height, arm span and shoulder width.
  float avatarHeight = 180.0f;
  float avatarHandsDistance = 140.0f;
  float avatarShouldersDistance = 0.0f;
  // The body's bones.
  platform::Ref<platform::Node> rightClavicle;
  platform::Ref<platform::Node> leftClavicle;
  platform::Ref<platform::Node> rightShoulder;
  platform::Ref<platform::Node> leftShoulder;
  platform::Ref<platform::Node> rightHand;
  platform::Ref<platform::Node> leftHand;
  /// Not used.
  platform::Ref<platform::Node> eyePosition;

  /// Applies the proportions.
  void Resize();
  /// The uniform scale Resize gives this node: the player's arm span × 1.1 over the avatar's height.
  float BodyScale() const;

 protected:
  /// Reads the stored measurements when asked to, then resizes, or keeps the body as it is when
  /// they are unusable.
  void OnFirstFrame() override;

 private:
  bool ReadStoredMeasurements();
};
