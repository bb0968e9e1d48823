#pragma once
// A component that plays one clip. It keeps the play position; an AudioOutput (headless clock
// or sound device) moves that position on and reads the samples, so the same source works with
// or without a sound card.
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/scene/Component.h"

namespace platform {

class AudioSource : public Component {
 public:
  AudioSource();
  ~AudioSource() override;

  /// The clip to play (shared with whoever else holds it).
  AudioClipPtr clip;
  /// Starts again from the beginning when the end is reached.
  bool loop = false;
  /// Linear gain applied when mixed, 0 to 1.
  float volume = 1.0f;
  /// Muted sources go on playing (their position moves) but add nothing to the mix.
  bool mute = false;

  /// Plays `clip`: from the start when it was already playing, else from the current position
  /// (the start, unless a position was set while stopped). Nothing happens without a clip.
  void Play();
  /// Stops playing and rewinds to the start.
  void Stop();
  /// True from Play until Stop, or until a clip that does not loop reaches its end.
  bool IsPlaying() const { return playing_; }

  /// Play position in sample frames of the clip.
  int TimeSamples() const { return int(position_); }
  /// Sets the play position in sample frames (clamped into the clip).
  void SetTimeSamples(int frames);
  /// Play position in seconds.
  float Time() const;
  /// Sets the play position in seconds (clamped into the clip).
  void SetTime(float seconds);

  /// Exact play position in frames, with the fraction the output has moved past the last frame.
  double Position() const { return position_; }
  /// Moves the play position on by `clipFrames` frames of the clip: wraps when looping, stops
  /// and rewinds at the end otherwise. Called by outputs only.
  void Advance(double clipFrames);

  /// Every source that currently exists, in creation order (outputs go through it each frame).
  static const std::vector<AudioSource*>& All();

 protected:
  /// Disabling or deactivating a source stops it, as a muted room would.
  void OnDisable() override;

 private:
  void SetPosition(double frames);
  bool playing_ = false;
  double position_ = 0.0;
};

}  // namespace platform
