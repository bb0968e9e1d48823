#pragma once
// The output of runs without a sound card: at the start of every frame it moves the playing
// sources on by the game time that passed, so clips end, loop and report their positions
// exactly as they would when heard.
#include "platform/audio/AudioOutput.h"

namespace platform {

class AudioHeadlessOutput : public AudioOutput {
 public:
  /// Starts the clock at the current game time (0 before the first frame).
  AudioHeadlessOutput();
  /// Advances the sources by the game time since the previous frame. A source started during
  /// a frame is first moved at the next one, so its position counts from that frame's time.
  void BeginFrame() override;

 private:
  double lastGameTime_;
};

}  // namespace platform
