#pragma once
// A timeline: named tracks of items laid out in seconds. Audio tracks play clips on an audio
// source, animation tracks pose an animator's nodes with clips or start its states, signal
// tracks call a method of the component they are bound to. The tracks are bound to scene
// objects by the TimelinePlayer that plays the timeline. Content describes one as a record asset:
//   {"type": "TimelineAsset", "fields": {"tracks": [
//     {"name": "Voice", "kind": "Audio", "items": [{"start": 2, "audio": "audio/line-1.wav"}]},
//     {"name": "Body", "kind": "Animation", "items": [{"start": 0, "clip": "animation/wave.json"},
//                                                     {"start": 4, "state": "Nod"}]},
//     {"name": "Dialog", "kind": "Signal", "items": [{"start": 9.5, "method": "TimelinePartEnded"}]}]}}
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/audio/AudioClip.h"
#include "platform/content/Asset.h"

namespace platform {

class ContentCheck;

/// What a track does and what it is bound to.
enum class TimelineTrackKind {
  Audio = 0,      // plays its items' audio on an AudioSource
  Animation = 1,  // poses an Animator's nodes with clips, or plays its states
  Signal = 2,     // calls a method of a component
};

/// One item of a track.
struct TimelineItem {
  /// Seconds from the timeline's start.
  float start = 0.0f;
  /// Seconds it lasts (0: its clip's length); states and signals are instants.
  float duration = 0.0f;
  /// Seconds into the clip at which the item starts playing it.
  float clipIn = 0.0f;
  /// Audio tracks: the clip played.
  AudioClipPtr audio;
  /// Animation tracks: the clip posed...
  AnimationClipPtr clip;
  /// ...or the animator state played when playback reaches `start`.
  std::string state;
  /// Signal tracks: the method without arguments called when playback crosses `start`.
  std::string method;

  /// Seconds the item lasts (see `duration`).
  float Length() const;
  /// True when `time` lies inside the item.
  bool Covers(double time) const { return time >= start && time < start + Length(); }
};

struct TimelineTrack {
  /// Name the player's bindings use; unique in the timeline.
  std::string name;
  TimelineTrackKind kind = TimelineTrackKind::Signal;
  /// Items in time order; items with a length do not overlap.
  std::vector<TimelineItem> items;
};

class TimelineAsset : public Asset {
 public:
  /// Length in seconds; 0 means the end of the last item.
  float duration = 0.0f;
  std::vector<TimelineTrack> tracks;

  /// Length in seconds (see `duration`).
  double Duration() const;
  /// Index of the track called `name`, or -1.
  int FindTrack(const std::string& name) const;
  /// Content check: unique track names, items in order that say what they play, finite times.
  void Check(ContentCheck& check) const;
};
using TimelineAssetPtr = std::shared_ptr<TimelineAsset>;

}  // namespace platform
