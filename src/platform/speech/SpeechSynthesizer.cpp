/*
 * Speaks text into mono clips with one of two engines and joins several lines into one clip with
 * known positions. Synthesize passes flite voices to their own code and runs the rest through
 * espeak-ng under one lock, with a callback gathering the samples. SynthesizeScript calls it for
 * each line, brings the clip to the first line's rate and notes where the voice lies before
 * appending it. One line that fails makes the whole script come back empty.
 */
#include "platform/speech/SpeechSynthesizer.h"

#include <espeak-ng/speak_lib.h>

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/log/Log.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/detail/FliteVoices.h"

namespace platform::speech {
namespace {

// Every espeak-ng call goes through this lock: the library keeps one global voice and callback.
std::mutex& EspeakMutex() {
  static std::mutex mutex;
  return mutex;
}

// espeak-ng calls this repeatedly during one espeak_Synth, with a null `wav` at the end; returning
// 0 lets it go on. `user_data` is the vector Synthesize passed in. Samples are scaled to [-1, 1):
// 16384 becomes 0.5.
int CollectSamples(short* wav, int count, espeak_EVENT* events) {
  if (!wav || count <= 0) return 0;
  auto* out = static_cast<std::vector<float>*>(events->user_data);
  for (int i = 0; i < count; ++i) out->push_back(float(wav[i]) / 32768.0f);
  return 0;
}

// Called with the lock held; returns espeak-ng's rate in Hz, or -1 when it could not start.
int EspeakRate() {
  // Runs once per process, so a failed start is remembered and not tried again.
  // espeakINITIALIZE_DONT_EXIT makes missing data an error return instead of ending the process.
  static const int rate = [] {
    const int r = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (r > 0) espeak_SetSynthCallback(&CollectSamples);
    return r;
  }();
  return rate;
}

// Loudness below which a sample counts as silence when locating a line's voiced span.
constexpr float kVoicedLevel = 0.01f;

// Trims quiet samples from both ends and adds `offset`, the line's place in the script. At 22050
// Hz, offset 22050 and a first loud sample at 2205 give a start of 1.1 s. A line with no loud
// sample gets an empty span at its end.
SpokenSpan FindVoiced(std::string text, std::span<const float> samples, size_t offset, int rate) {
  size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) < kVoicedLevel) ++first;
  size_t last = samples.size();
  while (last > first && std::abs(samples[last - 1]) < kVoicedLevel) --last;
  return {std::move(text), double(offset + first) / rate, double(offset + last) / rate};
}

}  // namespace

AudioClipPtr SpeechSynthesizer::Synthesize(std::string_view text, std::string_view voice, int wordsPerMinute,
                                           int pitch) {
  // Taken before the lock because flite does not use espeak-ng's state.
  if (detail::IsFliteVoice(voice)) return detail::FliteSpeak(text, voice, wordsPerMinute);
  std::lock_guard lock(EspeakMutex());
  const int rate = EspeakRate();
  if (rate <= 0) {
    Log::Error("SpeechSynthesizer: espeak-ng could not start (espeak_Initialize failed; is espeak-ng-data installed?)");
    return nullptr;
  }
  const std::string voiceName(voice);
  if (espeak_SetVoiceByName(voiceName.c_str()) != EE_OK) {
    Log::Error("SpeechSynthesizer: unknown espeak-ng voice '" + voiceName +
               "' (expected a flite voice: slt, rms, awb, kal16, kal; or a name from `espeak-ng --voices`, optionally with +variant)");
    return nullptr;
  }
  // Set on each call, since espeak-ng keeps the values of the previous one.
  espeak_SetParameter(espeakRATE, wordsPerMinute, 0);
  espeak_SetParameter(espeakPITCH, pitch, 0);
  const std::string utf8(text);
  std::vector<float> samples;
  // The size counts the terminating zero. In synchronous mode the call returns after the last
  // callback, so `samples` is complete and its address stays valid throughout.
  const espeak_ERROR error =
      espeak_Synth(utf8.c_str(), utf8.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &samples);
  if (error != EE_OK) {
    Log::Error("SpeechSynthesizer: espeak-ng failed to speak '" + utf8 + "' (error " + std::to_string(int(error)) + ")");
    return nullptr;
  }
  return AudioClip::FromSamples(utf8, std::move(samples), 1, rate);
}

SpokenScript SpeechSynthesizer::SynthesizeScript(std::span<const SpokenLine> lines, double gapSeconds) {
  SpokenScript script;
  std::vector<float> samples;
  int rate = 0;
  for (const SpokenLine& line : lines) {
    AudioClipPtr clip = Synthesize(line.text, line.voice, line.wordsPerMinute, line.pitch);
    // The first line has nothing to match (rate is still 0) and sets the rate for the rest.
    if (clip && rate != 0 && clip->Frequency() != rate) clip = Resample(*clip, rate);
    if (!clip) return {};
    rate = clip->Frequency();
    // The gap goes in first, so that samples.size() is then the line's offset; the span must be
    // taken before the insert. With 1 s gaps and a first clip of 2 s, the second clip begins at 4
    // s.
    samples.resize(samples.size() + size_t(std::lround(gapSeconds * rate)), 0.0f);
    script.spans.push_back(FindVoiced(line.text, clip->Samples(), samples.size(), rate));
    samples.insert(samples.end(), clip->Samples().begin(), clip->Samples().end());
  }
  // No lines were given: there is no rate to measure a gap with, and the clip stays null.
  if (rate == 0) return script;
  samples.resize(samples.size() + size_t(std::lround(gapSeconds * rate)), 0.0f);
  script.clip = AudioClip::FromSamples("script", std::move(samples), 1, rate);
  return script;
}

AudioClipPtr SpeechSynthesizer::Resample(const AudioClip& clip, int rate) {
  if (rate <= 0 || clip.Frequency() <= 0) {
    Log::Error("SpeechSynthesizer: cannot resample clip '" + clip.Name() + "' from " +
               std::to_string(clip.Frequency()) + " Hz to " + std::to_string(rate) + " Hz (expected positive rates)");
    return nullptr;
  }
  Resampler resampler(clip.Frequency(), rate);
  std::vector<float> out;
  resampler.Process(MixToMono(clip), out);
  // Fetches the tail the resampler still holds; without it the clip would end early.
  resampler.Flush(out);
  return AudioClip::FromSamples(clip.Name(), std::move(out), 1, rate);
}

}  // namespace platform::speech
