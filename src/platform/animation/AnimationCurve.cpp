/*
 * Keeps keys in strictly increasing time order and evaluates them in two steps: Locate turns a
 * time into a segment with four Hermite weights, and ValueAt combines those weights with the keys'
 * values and slopes. The split lets one search serve several curves whose keys share their times.
 * The segment used last travels in the caller's hint, so evaluation leaves the curve unchanged.
 */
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

AnimationCurve::Position AnimationCurve::Locate(float time, uint32_t& hint) const {
  Position at;
  const size_t n = keys_.size();
  if (n == 0 || time <= keys_.front().time) return at;
  if (time >= keys_.back().time) {
    at.segment = -2;
    return at;
  }
  // Here n >= 2 and the time lies inside the keys: find i with keys[i].time <= time < keys[i+1].time.
  size_t i = std::min<size_t>(hint, n - 2);
  // The hint may be stale, so it is tested before use. With keys at 0, 1, 2, 3 and hint 0, time
  // 1.5 steps on to segment 1, while 2.5 needs the search.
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
  at.segment = int(i);
  at.duration = keys_[i + 1].time - keys_[i].time;
  // Keys at 2 and 4 and time 3 give s = 0.5 and the weights 0.5, 0.125, 0.5, -0.125.
  const float s = (time - keys_[i].time) / at.duration;
  const float s2 = s * s;
  const float s3 = s2 * s;
  at.h00 = 2 * s3 - 3 * s2 + 1;
  at.h10 = s3 - 2 * s2 + s;
  at.h01 = -2 * s3 + 3 * s2;
  at.h11 = s3 - s2;
  return at;
}

float AnimationCurve::ValueAt(const Position& at) const {
  if (keys_.empty()) return 0.0f;
  if (at.segment == -1) return keys_.front().value;
  if (at.segment < 0 || size_t(at.segment) + 1 >= keys_.size()) return keys_.back().value;
  const Keyframe& k0 = keys_[size_t(at.segment)];
  const Keyframe& k1 = keys_[size_t(at.segment) + 1];
  // Slopes are per second, so duration scales them to the segment's 0..1 range.
  return at.h00 * k0.value + at.h10 * k0.outSlope * at.duration + at.h01 * k1.value + at.h11 * k1.inSlope * at.duration;
}

float AnimationCurve::Evaluate(float time) const {
  uint32_t hint = 0;
  return Evaluate(time, hint);
}

float AnimationCurve::Evaluate(float time, uint32_t& hint) const { return ValueAt(Locate(time, hint)); }

}  // namespace platform
