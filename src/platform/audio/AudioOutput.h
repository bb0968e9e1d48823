#pragma once
// The mixing clock of every AudioSource. An output moves the play positions of the playing
// sources on and, when it feeds a sound device, mixes their samples. Backends derive from it:
// the headless output (AudioHeadlessOutput) only keeps the clock; a device backend calls Mix
// on the main thread and queues the buffer it fills.
#include "platform/scene/Engine.h"

namespace platform {

class AudioSource;

class AudioOutput : public EngineSystem {
 public:
  /// Fills `out` (frames × channels interleaved floats, cleared first) with the playing sources
  /// resampled to `rate` Hz, each scaled by its volume (muted ones add nothing), clipped to
  /// [-1, 1]; moves every playing source on by `frames` / `rate` seconds. Main thread only.
  void Mix(float* out, int frames, int channels, int rate);
  /// Moves every playing source on by `seconds` without producing samples.
  void Advance(double seconds);
  /// The audio clock: seconds of sound that outputs have moved through since the program
  /// started, whether or not anything played. Timelines that follow the sound read it.
  static double ClockSeconds();

 private:
  static void MixSource(AudioSource& source, float* out, int frames, int channels, int rate);
};

}  // namespace platform
