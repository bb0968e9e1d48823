#pragma once
// The trainee's sentences, spoken by flite or espeak-ng as each say action asks. Synthesis is
// done ahead of the run where possible, so that a simulated run spends its time on the experience, not on speech.
#include <map>
#include <string>
#include <tuple>

#include "autopilot/Script.h"
#include "autopilot/ScriptError.h"
#include "platform/audio/AudioClip.h"

namespace quillfern::autopilot {

class SentenceCache {
 public:
  /// Speaks every sentence of `script` now. False, with one error per sentence that could not be
  /// spoken, when a synthesizer or a voice is missing.
  bool Prepare(const Script& script, ScriptErrors& errors);
  /// The clip of a say action, spoken now if it was not prepared; null when it cannot be spoken.
  platform::AudioClipPtr Get(const Action& say);
  /// Wall-clock seconds spent in speech synthesis so far.
  double SynthesisSeconds() const { return synthesisSeconds_; }

 private:
  using Key = std::tuple<std::string, std::string, int>;
  std::map<Key, platform::AudioClipPtr> clips_;
  double synthesisSeconds_ = 0.0;
};

}  // namespace quillfern::autopilot
