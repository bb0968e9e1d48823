#pragma once
// flite's voices as Debian links them (cmu_us_slt, rms, awb, kal16 and kal) and its English
// lexicon. flite keeps per-voice settings in shared structures, so every call is serialised by
// one process-wide lock.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/audio/AudioClip.h"

namespace platform::speech::detail {

/// Words per minute flite's voices speak at their own pace (measured: 196-240 on one 22-word
/// sentence over the five voices); other speeds stretch their durations from it.
inline constexpr int kFliteOwnWordsPerMinute = 200;

/// Names of the flite voices that can speak: "slt", "rms", "awb", "kal16", "kal".
std::span<const std::string_view> FliteVoiceNames();
/// True when `voice` is one of FliteVoiceNames().
bool IsFliteVoice(std::string_view voice);
/// `text` spoken by flite's `voice` at `wordsPerMinute`, as a mono clip at the voice's own rate
/// (16 kHz; 8 kHz for "kal"). British spellings its lexicon lacks are said as their American form. Null, with an error logged, when the voice is not one of flite's or
/// the text gives no sound.
AudioClipPtr FliteSpeak(std::string_view text, std::string_view voice, int wordsPerMinute);
/// Phones of the lower-case `word` in the notation of the en-us recognition model (upper case,
/// no stress), from flite's English lexicon or, for a word it does not hold, its letter-to-sound
/// rules. Nullopt when they give no phones.
std::optional<std::string> FlitePhones(const std::string& word);

}  // namespace platform::speech::detail
