/*
 * Pairs a property name, taken at construction, with a curve to which each recorded value is
 * handed as a key.
 */
#include "recording/AnimationCurveContainer.h"

namespace quillfern::animation {

AnimationCurveContainer::AnimationCurveContainer(std::string _propertyName) : propertyName(std::move(_propertyName)) {}

void AnimationCurveContainer::AddValue(float animTime, float animValue) { animCurve.AddKey(animTime, animValue); }

}  // namespace quillfern::animation
