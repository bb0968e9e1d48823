/*
 * Keeps a list of named states, each a bound clip with its own time, and moves the playing ones on
 * every frame. Play, Stop and SetTime only change a state's time and flags; the pose follows when
 * Animate calls Advance, or when Sample is called. Advance poses the nodes and returns the span of
 * clip time it crossed. Animate gathers those spans and fires their events after all states have
 * been posed.
 */
#include "platform/animation/ClipPlayer.h"

#include <cmath>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(ClipPlayer) {
  type.Field("clip", &ClipPlayer::clip)
      .Field("clips", &ClipPlayer::clips)
      .Field("playAutomatically", &ClipPlayer::playAutomatically)
      .EnumField("wrapMode", &ClipPlayer::wrapMode, {{"Default", 0}, {"Once", 1}, {"Loop", 2}})
      .Check(&ClipPlayer::Check);
}

void ClipPlayer::Check(ContentCheck& check) const {
  if (clip) BoundClip::CheckTargets(*clip, GetNode(), check);
  for (auto& extra : clips)
    if (extra) BoundClip::CheckTargets(*extra, GetNode(), check);
}

// The default clip goes in first, so an extra clip with the same name replaces it, and Play() then
// finds that one.
void ClipPlayer::OnCreate() {
  if (clip) AddClip(clip, clip->Name());
  for (auto& extra : clips)
    if (extra) AddClip(extra, extra->Name());
}

void ClipPlayer::OnEnable() {
  AnimatedComponent::OnEnable();
  if (playAutomatically && !autoPlayed_ && clip) Play();
  // Set even when nothing was played, so only the first enabling can start the clip and enabling
  // the player again does not restart it.
  autoPlayed_ = true;
}

ClipPlayer::State* ClipPlayer::Find(const std::string& name) {
  for (auto& state : states_)
    if (state.name == name) return &state;
  return nullptr;
}

const ClipPlayer::State* ClipPlayer::Find(const std::string& name) const {
  return const_cast<ClipPlayer*>(this)->Find(name);
}

void ClipPlayer::AddClip(AnimationClipPtr added, const std::string& name) {
  if (!added) {
    Log::Warning("ClipPlayer on '" + GetNode().Name() + "': no clip given for '" + name + "'");
    return;
  }
  State state{name, BoundClip(std::move(added), GetNode())};
  // Replacing assigns a whole new state, so a clip that was playing under this name stops and its
  // time returns to 0.
  if (State* existing = Find(name)) *existing = std::move(state);
  else states_.push_back(std::move(state));
}

void ClipPlayer::RemoveClip(const std::string& name) {
  std::erase_if(states_, [&name](const State& s) { return s.name == name; });
}

bool ClipPlayer::Play() {
  if (!clip) return false;
  // The default clip is looked up by name among the added states, so it must have been added
  // before this can succeed.
  return Play(clip->Name());
}

bool ClipPlayer::Play(const std::string& name) {
  State* state = Find(name);
  if (!state) {
    Log::Warning("ClipPlayer on '" + GetNode().Name() + "' has no clip '" + name + "'");
    return false;
  }
  for (auto& other : states_) other.playing = false;
  state->time = 0.0f;
  state->playing = true;
  // Makes the next Advance pose time 0 without adding the frame's delta; otherwise the first pose
  // would be skipped.
  state->fresh = true;
  return true;
}

void ClipPlayer::Stop() {
  for (auto& state : states_) {
    state.playing = false;
    state.time = 0.0f;
  }
}

void ClipPlayer::Stop(const std::string& name) {
  if (State* state = Find(name)) {
    state->playing = false;
    state->time = 0.0f;
  }
}

bool ClipPlayer::IsPlaying() const {
  for (const auto& state : states_)
    if (state.playing) return true;
  return false;
}

bool ClipPlayer::IsPlaying(const std::string& name) const {
  const State* state = Find(name);
  return state && state->playing;
}

float ClipPlayer::Time(const std::string& name) const {
  const State* state = Find(name);
  return state ? state->time : 0.0f;
}

// Moves the time only: a stopped clip stays stopped, and a negative time becomes 0.
void ClipPlayer::SetTime(const std::string& name, float seconds) {
  if (State* state = Find(name)) {
    state->time = std::max(0.0f, seconds);
    state->fresh = true;
  }
}

void ClipPlayer::Sample() {
  // Looping wraps the time without changing the state: 2.5 seconds into a 2 second clip poses 0.5.
  // The lower bound keeps fmod from dividing by zero for a clip without length.
  for (auto& state : states_)
    if (state.playing) state.bound.Apply(Loops(state) ? std::fmod(state.time, std::max(state.bound.Length(), 1e-6f)) : state.time);
}

bool ClipPlayer::Loops(const State& state) const {
  if (wrapMode == WrapMode::Default) return state.bound.Loops();
  return wrapMode == WrapMode::Loop;
}

// Moves one state on, poses it and returns the span for its events. For a looping clip of length 1
// at 0.9, a delta of 0.3 gives the span 0.9 to 1 with `wrappedTo` at 0.2. A fresh start at 0
// begins its span just below 0, because the span excludes its start and an event at 0 would
// otherwise be missed.
ClipPlayer::EventWindow ClipPlayer::Advance(State& state, float deltaSeconds) {
  const float length = state.bound.Length();
  // A clip started (or moved) this frame fires the events at its time; one moving on fires those it passes.
  const float before = state.fresh ? state.time - 1e-6f : state.time;
  if (state.fresh) state.fresh = false;
  else state.time += deltaSeconds;
  EventWindow window{state.bound.Clip(), before, state.time, -1.0f};
  if (!Loops(state)) {
    if (state.time >= length) {
      // The span ends at the length rather than at the overshot time. It was filled in before the
      // rewind below, so the last events still fire.
      window.to = length;
      state.bound.Apply(length);
      state.playing = false;
      state.time = 0.0f;
      return window;
    }
    state.bound.Apply(state.time);
    return window;
  }
  // A loop without length cannot be wrapped by fmod. The empty window has no clip, so Animate
  // drops it.
  if (length <= 0.0f) {
    state.bound.Apply(0.0f);
    return {};
  }
  if (state.time > length) {
    // Past the end: the rest of this lap, then the new lap from its start (laps skipped whole fire nothing).
    window.to = length;
    state.time = std::fmod(state.time, length);
    window.wrappedTo = state.time;
  }
  state.bound.Apply(state.time);
  return window;
}

void ClipPlayer::Animate(AnimationStage, float deltaSeconds) {
  std::vector<EventWindow> windows;
  for (auto& state : states_)
    if (state.playing) {
      EventWindow window = Advance(state, deltaSeconds);
      if (window.clip && !window.clip->events.empty()) windows.push_back(std::move(window));
    }
  // Events last: a method they call may add or remove clips, or destroy this player.
  Ref<Node> root(&GetNode());
  // From here on only locals are used, because an event may destroy this player: the windows hold
  // their clips and `root` is a Ref.
  for (auto& w : windows) {
    BoundClip::FireEvents(w.clip, root, w.from, w.to);
    // Starting from -1 lets an event at time 0 fire again on each new lap.
    if (w.wrappedTo >= 0.0f) BoundClip::FireEvents(w.clip, root, -1.0f, w.wrappedTo);
  }
}

}  // namespace platform
