#pragma once
// The legacy clip player: clips added under names and played one at a time on the player's node
// and its descendants (curve paths are relative to this node). A clip played once stops by
// itself at its end: the frame whose time reaches the clip's length shows the clip's last pose
// and IsPlaying() is false from then on; the clip's time rewinds to 0 for the next Play.
// A clip started in a frame shows its first pose in that same frame.
#include <string>
#include <vector>

#include "platform/animation/AnimatedComponent.h"
#include "platform/animation/BoundClip.h"

namespace platform {

class ClipPlayer : public AnimatedComponent {
 public:
  ClipPlayer() : AnimatedComponent({AnimationStage::Pose}) {}

  /// How the player wraps its clips: as each clip says, or all once, or all looping.
  enum class WrapMode { Default = 0, Once = 1, Loop = 2 };

  /// The default clip: added under its own name when the player is created, played by Play().
  AnimationClipPtr clip;
  /// More clips added under their own names when the player is created.
  std::vector<AnimationClipPtr> clips;
  /// Plays the default clip as soon as the player is first enabled.
  bool playAutomatically = true;
  /// Wrap mode for every clip (Default: each clip's own).
  WrapMode wrapMode = WrapMode::Default;

  /// Adds `clip` under `name`, bound to this node's hierarchy as it is now (replacing a clip of that name).
  void AddClip(AnimationClipPtr clip, const std::string& name);
  /// Removes the clip called `name` (stopping it); nothing happens when there is none.
  void RemoveClip(const std::string& name);
  /// Number of clips added.
  int ClipCount() const { return int(states_.size()); }
  /// True when a clip called `name` was added.
  bool HasClip(const std::string& name) const { return Find(name) != nullptr; }

  /// Plays the default clip; false when there is none.
  bool Play();
  /// Plays the clip called `name` from its start, stopping the others; false (warning logged) when there is none.
  bool Play(const std::string& name);
  /// Stops every clip and rewinds it.
  void Stop();
  /// Stops and rewinds the clip called `name`.
  void Stop(const std::string& name);
  /// True while some clip plays.
  bool IsPlaying() const;
  /// True while the clip called `name` plays.
  bool IsPlaying(const std::string& name) const;
  /// Poses the nodes once with every playing clip at its current time (nothing when none plays).
  void Sample();
  /// Seconds into the clip called `name` (0 when there is none).
  float Time(const std::string& name) const;
  /// Moves the clip called `name` to `seconds`; the next pose shows that time.
  void SetTime(const std::string& name, float seconds);

  void Animate(AnimationStage stage, float deltaSeconds) override;
  /// Content check: the clips find their nodes below this one.
  void Check(ContentCheck& check) const;

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  struct State {
    std::string name;
    BoundClip bound;
    float time = 0.0f;
    bool playing = false;
    bool fresh = false;  // started this frame: posed at its time without moving on
  };
  State* Find(const std::string& name);
  const State* Find(const std::string& name) const;
  // The span of clip time a frame crossed, for its events.
  struct EventWindow {
    AnimationClipPtr clip;
    float from = 0.0f, to = 0.0f;
    float wrappedTo = -1.0f;  // >= 0: the clip looped and went on from 0 to here
  };
  bool Loops(const State& state) const;
  EventWindow Advance(State& state, float deltaSeconds);

  std::vector<State> states_;
  bool autoPlayed_ = false;
};

}  // namespace platform
