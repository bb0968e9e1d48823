#pragma once
// Text to speech for the built-in trainee, tests and benches that need real speech to recognise:
// flite's voices ("slt", "rms", "awb", "kal16", "kal"), closer to a person's, or any espeak-ng
// voice by its name. Both engines keep state in globals, so each serialises its calls.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace platform::speech {

/// One line to speak and the voice to speak it with.
struct SpokenLine {
  std::string text;
  std::string voice = "en-us";  // a flite voice, or an espeak-ng voice, optionally with a variant ("en+f3")
  int wordsPerMinute = 160;
  int pitch = 50;  // 0..100, espeak-ng only
};

/// Where a spoken line lies in a script's clip.
struct SpokenSpan {
  std::string text;
  double voicedStart = 0.0;  // seconds from the clip start to the line's first voiced sample
  double voicedEnd = 0.0;    // seconds from the clip start to just after its last voiced sample
};

/// A clip of several lines with silence between them, and where each line is.
struct SpokenScript {
  AudioClipPtr clip;  // null when a line could not be spoken
  std::vector<SpokenSpan> spans;
};

class SpeechSynthesizer {
 public:
  /// Speaks `text` (UTF-8; never passed through a shell) into a mono clip at the engine's rate
  /// (espeak-ng: 22050 Hz; flite: 16000 Hz, "kal" 8000 Hz). `pitch` moves espeak-ng's voices
  /// only. Null, with an error logged, when the engine or the voice is unavailable.
  AudioClipPtr Synthesize(std::string_view text, std::string_view voice = "en-us", int wordsPerMinute = 160,
                          int pitch = 50);
  /// Speaks `lines` in turn into one clip at the first line's rate, with `gapSeconds` of silence
  /// before, between and after them.
  SpokenScript SynthesizeScript(std::span<const SpokenLine> lines, double gapSeconds = 1.0);
  /// A copy of `clip` at `rate` Hz, mixed down to mono. Null when `rate` is not positive.
  static AudioClipPtr Resample(const AudioClip& clip, int rate);
};

}  // namespace platform::speech
