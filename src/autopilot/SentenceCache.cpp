/*
 * Synthesizes the sentences of say actions and keeps the clips, keyed by text, voice and speed.
 * Prepare fills the cache through Get, so a later Get for the same action finds its clip without
 * synthesis.
 */
#include "autopilot/SentenceCache.h"

#include <chrono>

#include "platform/speech/SpeechSynthesizer.h"

namespace quillfern::autopilot {

bool SentenceCache::Prepare(const Script& script, ScriptErrors& errors) {
  bool ok = true;
  for (const StepPlan& plan : script.steps) {
    for (const Action& action : plan.actions) {
      if (action.kind != ActionKind::Say || Get(action)) continue;
      errors.push_back({script.file, action.line, action.pointer,
                        "voice \"" + action.voice +
                            "\" could not speak this sentence (flite: slt, rms, awb, kal16, kal; else espeak-ng)"});
      // Goes on after a failure, so that each say action that can't be spoken gets its own error.
      ok = false;
    }
  }
  return ok;
}

platform::AudioClipPtr SentenceCache::Get(const Action& say) {
  Key key{say.text, say.voice, say.wordsPerMinute};
  if (auto found = clips_.find(key); found != clips_.end()) return found->second;
  const auto start = std::chrono::steady_clock::now();
  platform::AudioClipPtr clip = platform::speech::SpeechSynthesizer().Synthesize(say.text, say.voice, say.wordsPerMinute);
  synthesisSeconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Failures are not stored, so asking again tries again, and each try adds to the synthesis time.
  if (clip) clips_.emplace(std::move(key), clip);
  return clip;
}

}  // namespace quillfern::autopilot
