/*
 * Resolves a timeline's tracks to scene objects, then moves a playhead that fires cues, steers
 * audio sources and poses animators. Bind fills the per-track entries and the sorted cue list; the
 * entry points that use them first compare the timeline with the bound one and bind again if it
 * was swapped. In the frame, the Drive stage advances time, fires cues and then syncs audio, while
 * the Override stage only poses. Playing and active are separate states: a paused player no longer
 * advances but still poses.
 */
#include "platform/animation/TimelinePlayer.h"

#include <algorithm>
#include <cmath>

#include "platform/animation/Animator.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(TimelineBinding) { type.Field("track", &TimelineBinding::track).Field("target", &TimelineBinding::target); }

VELMORA_REGISTER_ROOT(TimelinePlayer) {
  type.Field("timeline", &TimelinePlayer::timeline)
      .Field("bindings", &TimelinePlayer::bindings)
      .Field("playOnAwake", &TimelinePlayer::playOnAwake)
      .EnumField("timeUpdateMode", &TimelinePlayer::timeUpdateMode, {{"GameTime", 0}, {"AudioClock", 1}, {"Manual", 2}})
      .EnumField("wrapMode", &TimelinePlayer::wrapMode, {{"None", 0}, {"Hold", 1}, {"Loop", 2}})
      .Check(&TimelinePlayer::Check);
}

namespace {
// An audio source further than this from the timeline's position is moved to it.
constexpr double kAudioDriftSeconds = 0.05;

const char* KindName(TimelineTrackKind kind) {
  switch (kind) {
    case TimelineTrackKind::Audio: return "an AudioSource";
    case TimelineTrackKind::Animation: return "an Animator";
    case TimelineTrackKind::Signal: return "a component";
  }
  return "?";
}

// The object a track's binding names, or nullptr.
Object* BindingOf(const std::vector<TimelineBinding>& bindings, const std::string& track) {
  for (const auto& b : bindings)
    if (b.track == track) return b.target.Get();
  return nullptr;
}

// A null target fits no kind, because dynamic_cast of null gives null. The static_casts in Bind
// and Check rely on this test having passed.
bool Fits(TimelineTrackKind kind, Object* target) {
  switch (kind) {
    case TimelineTrackKind::Audio: return dynamic_cast<AudioSource*>(target) != nullptr;
    case TimelineTrackKind::Animation: return dynamic_cast<Animator*>(target) != nullptr;
    case TimelineTrackKind::Signal: return dynamic_cast<Component*>(target) != nullptr;
  }
  return false;
}
}  // namespace

void TimelinePlayer::OnCreate() { Bind(); }

void TimelinePlayer::OnEnable() {
  AnimatedComponent::OnEnable();
  // Restarting the clock reading here keeps time spent disabled out of the next audio-clock step.
  lastClock_ = AudioOutput::ClockSeconds();
  // The flag is set on the first enable whether or not playback starts, so enabling again later
  // never restarts the timeline.
  if (playOnAwake && !autoPlayed_) Play();
  autoPlayed_ = true;
}

void TimelinePlayer::SetBinding(const std::string& track, Object* target) {
  for (auto& b : bindings)
    if (b.track == track) {
      b.target = target;
      Bind();
      return;
    }
  bindings.push_back({track, target});
  Bind();
}

void TimelinePlayer::Bind() {
  // Holding the timeline here keeps it alive while the track entries point into it, even if the
  // public field is reassigned.
  bound_ = timeline;
  tracks_.clear();
  cues_.clear();
  if (!timeline) return;
  const std::string who = "TimelinePlayer on '" + GetNode().Name() + "'";
  for (size_t t = 0; t < timeline->tracks.size(); ++t) {
    const TimelineTrack& track = timeline->tracks[t];
    // The entry is added before the target is checked, so indices match the timeline's tracks even
    // when one is skipped. Cues address tracks by that index.
    BoundTrack& bound = tracks_.emplace_back();
    bound.track = &track;
    Object* target = BindingOf(bindings, track.name);
    if (!target || !Fits(track.kind, target)) {
      Log::Warning(who + ": track '" + track.name + "' is bound to " + (target ? "the wrong kind of object" : "nothing") +
                   " (it needs " + KindName(track.kind) + "); it is skipped");
      continue;
    }
    if (track.kind == TimelineTrackKind::Audio) bound.source = static_cast<AudioSource*>(target);
    if (track.kind == TimelineTrackKind::Animation) {
      auto* animator = static_cast<Animator*>(target);
      bound.animator = animator;
      // One entry per item, empty for state items, so that Pose can use the item's index.
      for (const auto& item : track.items) bound.clips.push_back(item.clip ? BoundClip(item.clip, animator->GetNode()) : BoundClip());
    }
    if (track.kind == TimelineTrackKind::Signal) {
      auto* receiver = static_cast<Component*>(target);
      bound.receiver = receiver;
      const TypeInfo* type = Registry::Global().TypeOf(*receiver);
      for (const auto& item : track.items) {
        const TypeInfo* owner = nullptr;
        const MethodInfo* method = type ? type->FindMethod(item.method, &owner) : nullptr;
        // Fire passes null as the argument, so a method that takes a node cannot be used as a
        // signal. The null is still stored below to keep the list aligned with the items.
        if (method && method->takesNode) method = nullptr;
        if (!method)
          Log::Warning(who + ": track '" + track.name + "' signals '" + item.method + "', which " +
                       (type ? type->name : std::string("its component")) + " does not have; that signal is skipped");
        bound.methods.push_back(method);
        bound.owners.push_back(owner);
      }
    }
    for (size_t i = 0; i < track.items.size(); ++i) {
      const TimelineItem& item = track.items[i];
      if (track.kind == TimelineTrackKind::Signal || (track.kind == TimelineTrackKind::Animation && !item.state.empty()))
        cues_.push_back({double(item.start), int(t), int(i)});
    }
  }
  // The stable sort keeps cues of equal time in track order, then item order.
  std::stable_sort(cues_.begin(), cues_.end(), [](const Cue& a, const Cue& b) { return a.time < b.time; });
}

void TimelinePlayer::Play() {
  if (timeline != bound_) Bind();
  // Rewinds only a player that is not playing and has reached the end: stopped at 10 of 10 s it
  // restarts at 0, paused at 4 it goes on from 4. A player held at the end still counts as playing
  // and is not rewound. The cue mark of -1 lets a cue at 0 fire.
  if (!playing_ && time_ >= Duration() && Duration() > 0.0) {
    time_ = 0.0;
    cueTime_ = -1.0;
  }
  Resume();
}

void TimelinePlayer::Resume() {
  if (timeline != bound_) Bind();
  playing_ = true;
  active_ = true;
  lastClock_ = AudioOutput::ClockSeconds();
  SyncAudio(timeUpdateMode != TimeUpdateMode::Manual);
}

void TimelinePlayer::Pause() {
  playing_ = false;
  SyncAudio(false);
}

void TimelinePlayer::Stop() {
  // Remembered before the reset so that a second Stop in a row raises no event. Listeners run last
  // and see the player already at time 0.
  const bool wasActive = active_;
  playing_ = false;
  active_ = false;
  time_ = 0.0;
  cueTime_ = -1.0;
  for (auto& track : tracks_)
    if (AudioSource* source = track.source.Get()) source->Stop();
  if (wasActive) stopped.Invoke();
}

// Negative times become 0. The cue mark then lies just below zero, so a cue at 0 can still fire.
void TimelinePlayer::SetTime(double seconds) {
  time_ = std::max(0.0, seconds);
  // Cues before the new time count as passed; one exactly at it fires when playback moves on.
  cueTime_ = std::nextafter(time_, -1.0);
}

void TimelinePlayer::SetTimeUpdateMode(TimeUpdateMode mode) {
  timeUpdateMode = mode;
  lastClock_ = AudioOutput::ClockSeconds();
  if (mode == TimeUpdateMode::Manual) SyncAudio(false);
}

// Marks the player active without starting it, so later frames keep posing until Stop. No cues
// fire from here.
void TimelinePlayer::Evaluate() {
  if (timeline != bound_) Bind();
  active_ = true;
  SyncAudio(playing_ && timeUpdateMode != TimeUpdateMode::Manual);
  Pose();
}

void TimelinePlayer::Fire(const Cue& cue) {
  if (size_t(cue.track) >= tracks_.size()) return;
  BoundTrack& track = tracks_[size_t(cue.track)];
  const TimelineItem& item = track.track->items[size_t(cue.item)];
  if (track.track->kind == TimelineTrackKind::Animation) {
    if (Animator* animator = track.animator.Get()) animator->Play(item.state);
    return;
  }
  const MethodInfo* method = size_t(cue.item) < track.methods.size() ? track.methods[size_t(cue.item)] : nullptr;
  Component* receiver = track.receiver.Get();
  // The type that declares the method converts the component pointer before the call, so methods
  // and owners must stay index-aligned.
  if (method && receiver) method->call(track.owners[size_t(cue.item)]->fromComponent(receiver), nullptr);
}

void TimelinePlayer::FireCues(double from, double to) {
  // By index and with the bound timeline checked: a signal may rebind, stop or destroy this player.
  const TimelineAssetPtr keep = bound_;
  for (size_t i = 0; i < cues_.size(); ++i) {
    // Copied because the signal may call SetBinding, which rebuilds the cue list while this one is
    // being fired.
    const Cue cue = cues_[i];
    if (cue.time <= from || cue.time > to) continue;
    // Marked as passed before firing. With cues at 2.0 and 2.1 in one step, a signal at 2.0 that
    // pauses the player is not repeated after Resume, while the one at 2.1 still fires.
    cueTime_ = cue.time;
    const double before = time_;
    Fire(cue);
    // Leaves the cue mark as the signal's own call set it; writing the end of the step over it
    // would undo a seek or a stop.
    if (bound_ != keep || !playing_ || time_ != before) return;
  }
  cueTime_ = to;
}

void TimelinePlayer::Advance(double seconds) {
  const double duration = Duration();
  double target = time_ + seconds;
  // A timeline of length 0 has no end to reach, so its time simply runs on.
  if (target < duration || duration <= 0.0) {
    time_ = target;
    FireCues(cueTime_, time_);
    return;
  }
  // Fires what remains up to the end, then starts over: at 9.9 of 10 s, a step of 0.3 fires the
  // cues up to 10, sets the time to about 0.2 and fires those from 0 to there.
  if (wrapMode == WrapMode::Loop) {
    FireCues(cueTime_, duration);
    if (!playing_) return;
    time_ = std::fmod(target, duration);
    cueTime_ = -1.0;
    FireCues(cueTime_, time_);
    return;
  }
  // A holding player comes through here every frame; once the cue mark equals the duration the
  // interval is empty and the last cues do not repeat.
  time_ = duration;
  FireCues(cueTime_, duration);
  // Playing is tested again because one of the last cues may have paused or stopped the player.
  // The final pose is applied here since the Override stage skips an inactive player. The event
  // comes last, so a listener can call Play and start again from 0.
  if (wrapMode == WrapMode::None && playing_) {
    playing_ = false;
    SyncAudio(false);
    Pose();
    active_ = false;
    stopped.Invoke();
  }
}

void TimelinePlayer::SyncAudio(bool heard) {
  for (auto& track : tracks_) {
    AudioSource* source = track.source.Get();
    if (!source) continue;
    const TimelineItem* current = nullptr;
    for (const auto& item : track.track->items)
      if (item.Covers(time_)) current = &item;
    if (!current) {
      // Between items: stop what this track started, leave anything else the source plays.
      for (const auto& item : track.track->items)
        if (source->clip == item.audio && source->IsPlaying()) source->Stop();
      continue;
    }
    // An item starting at 2 with clipIn 0.5 is at 1.5 in its sound when the timeline is at 3.
    const double position = time_ - current->start + current->clipIn;
    if (source->clip != current->audio) {
      source->Stop();
      source->clip = current->audio;
    }
    // Silent but kept in place: the source is stopped and still given the matching position.
    if (!heard) {
      if (source->IsPlaying()) source->Stop();
      source->SetTime(float(position));
      continue;
    }
    // A playing source is moved only when it drifts too far: with the timeline at 1.53 a source at
    // 1.50 is left alone, one at 1.40 is moved.
    if (!source->IsPlaying()) {
      source->SetTime(float(position));
      source->Play();
    } else if (std::abs(double(source->Time()) - position) > kAudioDriftSeconds) {
      source->SetTime(float(position));
    }
  }
}

void TimelinePlayer::Pose() {
  for (auto& track : tracks_) {
    if (!track.animator) continue;
    // The last clip begun poses; past its end it holds its last pose until the next one begins.
    const auto& items = track.track->items;
    // Searching backwards finds the latest clip already begun; before the first one starts nothing
    // is posed. A 4 s clip with clipIn 1 has length 3, so long after its end it is still applied
    // at 3 + 1 = 4, its last pose.
    for (size_t i = items.size(); i-- > 0;) {
      if (!items[i].clip || items[i].start > time_) continue;
      const double into = std::min(time_ - items[i].start, double(items[i].Length()));
      track.clips[i].Apply(float(into + items[i].clipIn));
      break;
    }
  }
}

void TimelinePlayer::Animate(AnimationStage stage, float deltaSeconds) {
  if (timeline != bound_) Bind();
  if (stage == AnimationStage::Override) {
    if (active_) Pose();
    return;
  }
  // Read on every Drive tick, even when paused or on game time, so the difference never spans more
  // than the time since the last reading.
  const double clock = AudioOutput::ClockSeconds();
  const double audioDelta = clock - lastClock_;
  lastClock_ = clock;
  if (!playing_ || timeUpdateMode == TimeUpdateMode::Manual) return;
  Advance(timeUpdateMode == TimeUpdateMode::AudioClock ? audioDelta : double(deltaSeconds));
  // A cue or the end may have halted playback during the step; syncing as heard would start the
  // sources again.
  if (playing_) SyncAudio(true);
}

void TimelinePlayer::Check(ContentCheck& check) const {
  if (!timeline) {
    check.Error("/fields/timeline", "expected a timeline (a TimelineAsset file)");
    return;
  }
  for (size_t b = 0; b < bindings.size(); ++b)
    if (timeline->FindTrack(bindings[b].track) < 0)
      check.Error("/fields/bindings/" + std::to_string(b) + "/track",
                  "the timeline " + timeline->AssetPath() + " has no track \"" + bindings[b].track + "\"");
  // Item errors are reported against the timeline's file, so this suffix tells which player's
  // binding caused them.
  const std::string user = " (bound in " + check.File() + ", at " + check.Pointer() + ")";
  for (size_t t = 0; t < timeline->tracks.size(); ++t) {
    const TimelineTrack& track = timeline->tracks[t];
    Object* target = BindingOf(bindings, track.name);
    if (!target) {
      check.Error("/fields/bindings", "the track \"" + track.name + "\" of " + timeline->AssetPath() +
                                          " is bound to nothing (it needs " + KindName(track.kind) + ")");
      continue;
    }
    if (!Fits(track.kind, target)) {
      check.Error("/fields/bindings", "the track \"" + track.name + "\" of " + timeline->AssetPath() + " needs " +
                                          KindName(track.kind));
      continue;
    }
    const std::string at = "/fields/tracks/" + std::to_string(t) + "/items/";
    if (track.kind == TimelineTrackKind::Signal) {
      const TypeInfo* type = Registry::Global().TypeOf(*static_cast<Component*>(target));
      for (size_t i = 0; i < track.items.size(); ++i) {
        // The same condition as in Bind, reported here as a content error instead of a warning at
        // run time.
        const MethodInfo* method = type ? type->FindMethod(track.items[i].method) : nullptr;
        if (!method || method->takesNode)
          check.Error(timeline->AssetPath(), at + std::to_string(i) + "/method",
                      (type ? type->name : std::string("the bound component")) + " has no method '" + track.items[i].method +
                          "' without arguments" + user);
      }
    }
    if (track.kind == TimelineTrackKind::Animation) {
      const auto* animator = static_cast<Animator*>(target);
      for (size_t i = 0; i < track.items.size(); ++i) {
        const TimelineItem& item = track.items[i];
        if (item.clip) BoundClip::CheckTargets(*item.clip, animator->GetNode(), check);
        // Without a controller there is no definition and each named state counts as missing;
        // otherwise a match in one layer is enough.
        const auto* definition = animator->runtimeAnimatorController ? animator->runtimeAnimatorController->Definition() : nullptr;
        if (!item.state.empty() && !(definition && std::any_of(definition->layers.begin(), definition->layers.end(),
                                                                [&item](const AnimatorLayer& l) { return l.FindState(item.state) >= 0; })))
          check.Error(timeline->AssetPath(), at + std::to_string(i) + "/state",
                      "missing state \"" + item.state + "\" (the bound animator's controller has none of that name)" + user);
      }
    }
  }
}

}  // namespace platform
