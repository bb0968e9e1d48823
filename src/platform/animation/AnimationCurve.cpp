#include "platform/animation/AnimationCurve.h"

#include <algorithm>
#include <cmath>

namespace platform {

int AnimationCurve::AddKey(const Keyframe& key) {
  if (!std::isfinite(key.time) || !std::isfinite(key.value) || !std::isfinite(key.inSlope) ||
      !std::isfinite(key.outSlope))
    return -1;
  if (keys_.empty() || keys_.back().time < key.time) {
    keys_.push_back(key);
    return int(keys_.size() - 1);
  }
  auto at = std::lower_bound(keys_.begin(), keys_.end(), key.time,
                             [](const Keyframe& k, float t) { return k.time < t; });
  if (at != keys_.end() && at->time == key.time) return -1;
  at = keys_.insert(at, key);
  return int(at - keys_.begin());
}

float AnimationCurve::Segment(size_t i, float time) const {
  const Keyframe& k0 = keys_[i];
  const Keyframe& k1 = keys_[i + 1];
  const float d = k1.time - k0.time;
  const float s = (time - k0.time) / d;
  const float s2 = s * s;
  const float s3 = s2 * s;
  const float m0 = k0.outSlope * d;
  const float m1 = k1.inSlope * d;
  return (2 * s3 - 3 * s2 + 1) * k0.value + (s3 - 2 * s2 + s) * m0 + (-2 * s3 + 3 * s2) * k1.value + (s3 - s2) * m1;
}

float AnimationCurve::Evaluate(float time) const {
  uint32_t hint = 0;
  return Evaluate(time, hint);
}

float AnimationCurve::Evaluate(float time, uint32_t& hint) const {
  const size_t n = keys_.size();
  if (n == 0) return 0.0f;
  if (time <= keys_.front().time) return keys_.front().value;
  if (time >= keys_.back().time) return keys_.back().value;
  // Here n >= 2 and the time lies inside the keys: find i with keys[i].time <= time < keys[i+1].time.
  size_t i = std::min<size_t>(hint, n - 2);
  if (!(keys_[i].time <= time && time < keys_[i + 1].time)) {
    if (i + 2 < n && keys_[i + 1].time <= time && time < keys_[i + 2].time) {
      ++i;
    } else {
      auto next = std::upper_bound(keys_.begin(), keys_.end(), time,
                                   [](float t, const Keyframe& k) { return t < k.time; });
      i = size_t(next - keys_.begin()) - 1;
    }
  }
  hint = uint32_t(i);
  return Segment(i, time);
}

}  // namespace platform
