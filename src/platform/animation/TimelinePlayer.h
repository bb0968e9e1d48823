#pragma once
// The timeline player ("director"): plays a TimelineAsset with its tracks bound to scene
// objects by name. Its time (double seconds) moves on by the game time, by the audio clock, or
// only when set (manual). Each frame, in the animation phase:
//  - signals and animator states whose times forward playback crossed fire, in time order, once
//    per crossing: a signal at time s fires when playback goes from before s to s or past it, and
//    again after the time is set back before s; setting the time never fires anything;
//  - audio tracks keep their source on the clip under the playhead at the matching position
//    (a muted source too, so that it is in step when it is heard again); while the player is
//    paused, stopped or manual the source is held at that position;
//  - animation tracks pose their animator's nodes with the clip under the playhead, over what
//    the animator itself did; past a clip's end its last pose holds until the next clip begins.
// At the end: None stops the player there, Hold keeps it at the end, Loop starts again at 0.
#include <string>
#include <vector>

#include "platform/animation/AnimatedComponent.h"
#include "platform/animation/BoundClip.h"
#include "platform/animation/TimelineAsset.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace platform {

class AudioSource;
class Animator;
struct MethodInfo;

/// Which scene object a track of the timeline drives.
struct TimelineBinding {
  /// Name of the track.
  std::string track;
  /// Audio track: an AudioSource; animation track: an Animator; signal track: the component whose methods the signals call.
  Ref<Object> target;
};

class TimelinePlayer : public AnimatedComponent {
 public:
  /// What moves the time on.
  enum class TimeUpdateMode { GameTime = 0, AudioClock = 1, Manual = 2 };
  /// What happens at the end.
  enum class WrapMode { None = 0, Hold = 1, Loop = 2 };

  TimelinePlayer() : AnimatedComponent({AnimationStage::Drive, AnimationStage::Override}) {}

  /// The timeline played.
  TimelineAssetPtr timeline;
  /// The scene objects of its tracks.
  std::vector<TimelineBinding> bindings;
  /// Starts playing when the player is first enabled.
  bool playOnAwake = true;
  TimeUpdateMode timeUpdateMode = TimeUpdateMode::GameTime;
  WrapMode wrapMode = WrapMode::None;

  /// Raised when playback stops by itself at the end (WrapMode None) or by Stop().
  Event<> stopped;

  /// Plays from the current time (from 0 after a stop or at the end).
  void Play();
  /// Plays on from the current time.
  void Resume();
  /// Holds at the current time (sources held in place, poses kept).
  void Pause();
  /// Stops: time 0, sources stopped, nothing posed any more.
  void Stop();
  /// True from Play or Resume until Pause, Stop or the end (in manual mode too: the time then moves only when set).
  bool IsPlaying() const { return playing_; }
  /// Current time in seconds.
  double Time() const { return time_; }
  /// Moves the time to `seconds` without firing anything; the next evaluation shows it.
  void SetTime(double seconds);
  /// Poses the animation tracks and places the audio at the current time, now.
  void Evaluate();
  /// Sets what moves the time on (the audio clock is read from here on).
  void SetTimeUpdateMode(TimeUpdateMode mode);
  TimeUpdateMode GetTimeUpdateMode() const { return timeUpdateMode; }
  /// The timeline's length in seconds.
  double Duration() const { return timeline ? timeline->Duration() : 0.0; }
  /// Binds the track called `track` to `target` (replacing its binding); bindings are resolved again.
  void SetBinding(const std::string& track, Object* target);

  void Animate(AnimationStage stage, float deltaSeconds) override;
  /// Content check: every track bound to an object of the right kind, signals naming its methods.
  void Check(ContentCheck& check) const;

 protected:
  void OnCreate() override;
  void OnEnable() override;

 private:
  struct Cue {  // an instant of a track: a signal or a state
    double time;
    int track;
    int item;
  };
  struct BoundTrack {
    const TimelineTrack* track = nullptr;
    Ref<AudioSource> source;
    Ref<Animator> animator;
    Ref<Component> receiver;
    std::vector<const MethodInfo*> methods;       // signal tracks: per item
    std::vector<const struct TypeInfo*> owners;   // the types declaring them
    std::vector<BoundClip> clips;                 // animation tracks: per item
  };
  void Bind();
  void Advance(double seconds);
  void FireCues(double from, double to);
  void Fire(const Cue& cue);
  void SyncAudio(bool heard);
  void Pose();

  TimelineAssetPtr bound_;
  std::vector<BoundTrack> tracks_;
  std::vector<Cue> cues_;  // in time order
  double time_ = 0.0;
  double cueTime_ = -1.0;  // cues after this and up to the time fire
  double lastClock_ = 0.0;
  bool playing_ = false;
  bool active_ = false;  // posing: from Play or Evaluate until Stop
  bool autoPlayed_ = false;
};

}  // namespace platform
