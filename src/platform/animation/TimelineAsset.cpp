/*
 * Makes timelines loadable from content records, works out how long items and the whole timeline
 * last, and reports authoring mistakes. Item lengths feed both the timeline's duration and the
 * overlap test of the content check. The check builds its error paths from the registered field
 * names, so the two must change together.
 */
#include "platform/animation/TimelineAsset.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(TimelineItem) {
  type.Field("start", &TimelineItem::start)
      .Field("duration", &TimelineItem::duration)
      .Field("clipIn", &TimelineItem::clipIn)
      .Field("audio", &TimelineItem::audio)
      .Field("clip", &TimelineItem::clip)
      .Field("state", &TimelineItem::state)
      .Field("method", &TimelineItem::method);
}

VELMORA_REGISTER_ROOT(TimelineTrack) {
  type.Field("name", &TimelineTrack::name)
      .EnumField("kind", &TimelineTrack::kind, {{"Audio", 0}, {"Animation", 1}, {"Signal", 2}})
      .Field("items", &TimelineTrack::items);
}

VELMORA_REGISTER_ROOT(TimelineAsset) {
  type.Field("duration", &TimelineAsset::duration).Field("tracks", &TimelineAsset::tracks).Check(&TimelineAsset::Check);
}

// An authored duration wins; otherwise what is left of the sound or clip after clipIn counts, so 4
// s of audio with clipIn 1.5 lasts 2.5 s. Items with neither get 0, and Covers is then false at
// every time.
float TimelineItem::Length() const {
  if (duration > 0.0f) return duration;
  if (audio) return std::max(0.0f, audio->LengthSeconds() - clipIn);
  if (clip) return std::max(0.0f, clip->Length() - clipIn);
  return 0.0f;
}

// Without an authored duration the latest end over all tracks counts. A sound from 2 to 5 and a
// signal at 9.5 give 9.5, since an instant ends where it starts.
double TimelineAsset::Duration() const {
  if (duration > 0.0f) return duration;
  double end = 0.0;
  for (const auto& track : tracks)
    for (const auto& item : track.items) end = std::max(end, double(item.start) + double(item.Length()));
  return end;
}

int TimelineAsset::FindTrack(const std::string& trackName) const {
  for (size_t i = 0; i < tracks.size(); ++i)
    if (tracks[i].name == trackName) return int(i);
  return -1;
}

namespace {
// What an item of a track of `kind` must name, or "" when it is right.
std::string ItemProblem(TimelineTrackKind kind, const TimelineItem& item, std::string& member) {
  switch (kind) {
    case TimelineTrackKind::Audio:
      member = "/audio";
      return item.audio ? "" : "an audio item needs \"audio\" (a sound file)";
    case TimelineTrackKind::Animation:
      member = "/clip";
      // True when exactly one of the two is given; both together are refused like neither.
      if ((item.clip != nullptr) != !item.state.empty()) return "";
      return "an animation item needs either \"clip\" or \"state\"";
    case TimelineTrackKind::Signal:
      member = "/method";
      return item.method.empty() ? "a signal needs \"method\" (a method of the bound component)" : "";
  }
  return "";
}
}  // namespace

void TimelineAsset::Check(ContentCheck& check) const {
  // NaN compares false with everything, so the sign test alone would let it through.
  if (!std::isfinite(duration) || duration < 0.0f) check.Error("/fields/duration", "expected 0 or more seconds");
  for (size_t t = 0; t < tracks.size(); ++t) {
    const TimelineTrack& track = tracks[t];
    const std::string at = "/fields/tracks/" + std::to_string(t);
    // FindTrack returns the first match, so if tracks 1 and 3 share a name, the error lands on
    // track 3.
    if (track.name.empty()) check.Error(at + "/name", "expected a track name (bindings name tracks)");
    else if (FindTrack(track.name) != int(t)) check.Error(at + "/name", "a second track called \"" + track.name + "\"");
    for (size_t i = 0; i < track.items.size(); ++i) {
      const TimelineItem& item = track.items[i];
      const std::string ip = at + "/items/" + std::to_string(i);
      const float numbers[] = {item.start, item.duration, item.clipIn};
      const char* names[] = {"start", "duration", "clipIn"};
      for (int n = 0; n < 3; ++n)
        if (!std::isfinite(numbers[n]) || numbers[n] < 0.0f) check.Error(ip + "/" + names[n], "expected a finite number of 0 or more seconds");
      std::string member;
      if (std::string problem = ItemProblem(track.kind, item, member); !problem.empty()) check.Error(ip + member, problem);
      // From the second item on, each is compared with its predecessor. After an item from 0 to 4,
      // a start at 3 is an error and a start at 4 is accepted; zero-length items are exempt from
      // the overlap test.
      if (i == 0) continue;
      const TimelineItem& before = track.items[i - 1];
      if (item.start < before.start) check.Error(ip + "/start", "items out of order (a track's items are in time order)");
      else if (before.Length() > 0.0f && item.Length() > 0.0f && item.start < before.start + before.Length())
        check.Error(ip + "/start", "the item begins before the one before it ends");
    }
  }
}

}  // namespace platform
