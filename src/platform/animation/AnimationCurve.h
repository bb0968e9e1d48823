#pragma once
// A keyed curve: keys of time, value and slopes, evaluated by cubic Hermite interpolation
// between neighbouring keys; outside the keys the first or last value holds. Keys are 16 bytes
// and kept sorted by time, so a long recording (ten curves per node, fifty keys a second) stays
// compact and evaluation is a search plus one cubic.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

/// One key of a curve: the value at `time` and the slopes (value per second) arriving and leaving.
struct Keyframe {
  /// Seconds from the start of the clip.
  float time = 0.0f;
  /// Value at `time`.
  float value = 0.0f;
  /// Slope of the segment that ends at this key.
  float inSlope = 0.0f;
  /// Slope of the segment that starts at this key.
  float outSlope = 0.0f;
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  /// A curve holding `keys` (already sorted by strictly increasing time).
  explicit AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) {}

  /// Inserts `key` in time order; returns its index, or -1 (nothing added) when a key already sits
  /// at that time or a number in it is not finite.
  int AddKey(const Keyframe& key);
  /// Appends a key with flat slopes at the end; the fast path of recordings. Same refusals as AddKey.
  int AddKey(float time, float value) { return AddKey(Keyframe{time, value, 0.0f, 0.0f}); }
  /// Makes room for `count` keys in all, so that appending up to there allocates nothing.
  void Reserve(size_t count) { keys_.reserve(count); }
  /// Removes every key.
  void Clear() { keys_.clear(); }

  /// Where a time falls among the keys: `segment` (keys `segment` and `segment + 1`) with the
  /// Hermite weights of that point, or a held end value (`segment` < 0: before the first key when
  /// -1, after the last when -2; the value then is that key's).
  struct Position {
    int segment = -1;
    float h00 = 0.0f, h10 = 0.0f, h01 = 0.0f, h11 = 0.0f;  // value, out-slope, value, in-slope weights
    float duration = 0.0f;                                  // seconds between the two keys
  };
  /// Finds `time` among the keys, starting the search at `*hint` (see Evaluate(time, hint)).
  Position Locate(float time, uint32_t& hint) const;
  /// Value at a position found on this curve or on one whose keys have the same times.
  float ValueAt(const Position& position) const;

  /// Value at `time` seconds.
  float Evaluate(float time) const;
  /// Value at `time`, starting the key search at `*hint` (the segment used last) and leaving the
  /// segment used there; playback moving forward in small steps then finds its keys at once.
  float Evaluate(float time, uint32_t& hint) const;

  const std::vector<Keyframe>& Keys() const { return keys_; }
  /// The keys for in-place edits that keep their times (the clip builder flips quaternion signs).
  std::vector<Keyframe>& MutableKeys() { return keys_; }
  size_t KeyCount() const { return keys_.size(); }
  /// Time of the last key (0 without keys).
  float EndTime() const { return keys_.empty() ? 0.0f : keys_.back().time; }
  /// Heap bytes held by the keys (capacity, not count).
  size_t HeapBytes() const { return keys_.capacity() * sizeof(Keyframe); }

 private:
  std::vector<Keyframe> keys_;
};

static_assert(sizeof(Keyframe) == 16, "keys are stored four floats wide");

}  // namespace platform
