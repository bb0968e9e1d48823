#pragma once
// One keyed curve of a recorded node with the name of the property it animates.
#include <string>

#include "platform/animation/AnimationCurve.h"

namespace quillfern::animation {

class AnimationCurveContainer {
 public:
  /// A container for the property `_propertyName` ("localPosition.x"), with an empty curve.
  explicit AnimationCurveContainer(std::string _propertyName);

  /// Name of the animated property (a clip binding name).
  std::string propertyName;
  /// The recorded keys.
  platform::AnimationCurve animCurve;

  /// Appends a key at `animTime` seconds with value `animValue` and flat slopes; a key at a time
  /// already used is left to the curve (it keeps the first).
  void AddValue(float animTime, float animValue);
};

}  // namespace quillfern::animation
