/*
 * Samples one node's local transform into parallel curves, one per channel. The constructor
 * creates them in channel order and AddFrame depends on it, since values meet their curves by
 * index alone. TakeRoomOf, then Reserve, prepare key storage before the first sample.
 */
#include "recording/SceneNodeAnimation.h"

#include "platform/animation/AnimationClip.h"

namespace quillfern::animation {

using platform::AnimatedProperty;

SceneNodeAnimation::SceneNodeAnimation(std::string hierarchyPath, platform::Node* observeObj)
    : observeSceneNode(observeObj), pathName(std::move(hierarchyPath)) {
  curves.reserve(AnimatedProperty::TransformChannels);
  for (int channel = 0; channel < AnimatedProperty::TransformChannels; ++channel)
    curves.emplace_back(AnimatedProperty::ChannelName(channel));
}

void SceneNodeAnimation::AddFrame(float time) {
  const platform::Node* node = observeSceneNode.Get();
  // Returning before any append keeps the key counts of the ten curves equal.
  if (!node) return;
  const platform::Vec3& p = node->LocalPosition();
  const platform::Quat& r = node->LocalRotation();
  const platform::Vec3& s = node->LocalScale();
  const float values[AnimatedProperty::TransformChannels] = {p.x, p.y, p.z, r.x, r.y, r.z, r.w, s.x, s.y, s.z};
  for (int channel = 0; channel < AnimatedProperty::TransformChannels; ++channel)
    curves[size_t(channel)].AddValue(time, values[channel]);
}

void SceneNodeAnimation::TakeRoomOf(SceneNodeAnimation& other) {
  for (size_t channel = 0; channel < curves.size() && channel < other.curves.size(); ++channel) {
    // Swapping moves the allocation without copying keys. The old keys come along with it, so the
    // Clear has to follow or they would head the new take.
    curves[channel].animCurve.MutableKeys().swap(other.curves[channel].animCurve.MutableKeys());
    curves[channel].animCurve.Clear();
  }
}

void SceneNodeAnimation::Reserve(size_t samples) {
  for (auto& container : curves) container.animCurve.Reserve(samples);
}

}  // namespace quillfern::animation
