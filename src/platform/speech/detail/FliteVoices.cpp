#include "platform/speech/detail/FliteVoices.h"

#include <flite/flite.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/log/Log.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/speech/detail/AmericanSpelling.h"
#include "platform/speech/detail/PocketSphinxDecoder.h"
#include "platform/speech/detail/PocketSphinxDictionary.h"

extern "C" {
cst_voice* register_cmu_us_slt(const char* voxdir);
cst_voice* register_cmu_us_rms(const char* voxdir);
cst_voice* register_cmu_us_awb(const char* voxdir);
cst_voice* register_cmu_us_kal16(const char* voxdir);
cst_voice* register_cmu_us_kal(const char* voxdir);
cst_lexicon* cmu_lex_init(void);
}

namespace platform::speech::detail {
namespace {

using Register = cst_voice* (*)(const char*);
constexpr std::array<std::string_view, 5> kNames = {"slt", "rms", "awb", "kal16", "kal"};
constexpr std::array<Register, 5> kRegister = {register_cmu_us_slt, register_cmu_us_rms, register_cmu_us_awb,
                                               register_cmu_us_kal16, register_cmu_us_kal};

// Every flite call goes through this lock: a voice's settings are changed for each sentence.
std::mutex& FliteMutex() {
  static std::mutex mutex;
  return mutex;
}

// Called with the lock held.
void InitializeOnce() {
  static const bool initialized = (flite_init(), true);
  (void)initialized;
}

// Called with the lock held.
cst_lexicon* Lexicon() {
  InitializeOnce();
  static cst_lexicon* lexicon = cmu_lex_init();
  return lexicon;
}

// Called with the lock held. flite's lexicon holds only the words its letter-to-sound rules would
// say wrongly, and those rules say a British spelling wrongly ("summarise" as "summ-eh-rus"). A word
// the lexicon lacks is spoken as its American spelling when the en-us dictionary, loaded only
// then, holds that spelling and not the word itself ("tour" stays "tour").
std::string WithAmericanSpellings(const std::string& text) {
  cst_lexicon* lexicon = Lexicon();
  if (!lexicon) return text;
  std::shared_ptr<const PocketSphinxDictionary> american;
  auto known = [&](const std::string& word) {
    if (!american) american = PocketSphinxDictionary::Of(PocketSphinxModelPaths::InFolder(PocketSphinxClient::DefaultModelFolder()));
    return american && american->Phones(word).has_value();
  };
  std::string out;
  for (size_t at = 0; at < text.size();) {
    size_t end = at;
    while (end < text.size() && std::isalpha(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at) {
      out += text[at++];
      continue;
    }
    std::string word = text.substr(at, end - at);
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    const bool inLexicon = in_lex(lexicon, word.c_str(), nullptr, nullptr) != 0;
    auto spelling = inLexicon ? std::nullopt : AmericanSpelling(word, known);
    if (spelling && known(word)) spelling.reset();
    out += spelling ? *spelling : text.substr(at, end - at);
    at = end;
  }
  return out;
}

// Called with the lock held. Voices are loaded when first asked for and live as long as the process.
cst_voice* Voice(std::string_view name) {
  InitializeOnce();
  static std::array<cst_voice*, kNames.size()> voices{};
  const auto at = std::find(kNames.begin(), kNames.end(), name);
  if (at == kNames.end()) return nullptr;
  cst_voice*& voice = voices[size_t(at - kNames.begin())];
  if (!voice) voice = kRegister[size_t(at - kNames.begin())](nullptr);
  return voice;
}

// flite's lexicon marks stress with a digit and writes reduced vowels as "ax" and "axr"; the en-us
// model has no stress and folds them into "AH" and "ER".
std::string ModelPhone(std::string phone) {
  while (!phone.empty() && std::isdigit(static_cast<unsigned char>(phone.back()))) phone.pop_back();
  if (phone == "ax") phone = "ah";
  if (phone == "axr") phone = "er";
  std::transform(phone.begin(), phone.end(), phone.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return phone;
}

}  // namespace

std::span<const std::string_view> FliteVoiceNames() { return kNames; }

bool IsFliteVoice(std::string_view voice) { return std::find(kNames.begin(), kNames.end(), voice) != kNames.end(); }

AudioClipPtr FliteSpeak(std::string_view text, std::string_view voiceName, int wordsPerMinute) {
  std::lock_guard lock(FliteMutex());
  cst_voice* voice = Voice(voiceName);
  if (!voice) {
    Log::Error("SpeechSynthesizer: unknown flite voice '" + std::string(voiceName) + "' (expected slt, rms, awb, kal16 or kal)");
    return nullptr;
  }
  const float stretch = float(kFliteOwnWordsPerMinute) / float(std::max(wordsPerMinute, 1));
  flite_feat_set_float(voice->features, "duration_stretch", stretch);
  const std::string utf8(text);
  cst_wave* wave = flite_text_to_wave(WithAmericanSpellings(utf8).c_str(), voice);
  if (!wave || wave->num_samples <= 0 || wave->sample_rate <= 0) {
    if (wave) delete_wave(wave);
    Log::Error("SpeechSynthesizer: flite's voice '" + std::string(voiceName) + "' gave no sound for '" + utf8 + "'");
    return nullptr;
  }
  const int channels = std::max(wave->num_channels, 1);
  std::vector<float> samples(size_t(wave->num_samples));
  for (size_t i = 0; i < samples.size(); ++i) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += float(wave->samples[i * size_t(channels) + size_t(c)]);
    samples[i] = sum / float(channels) / 32768.0f;
  }
  const int rate = wave->sample_rate;
  delete_wave(wave);
  return AudioClip::FromSamples(utf8, std::move(samples), 1, rate);
}

std::optional<std::string> FlitePhones(const std::string& word) {
  std::lock_guard lock(FliteMutex());
  cst_lexicon* lexicon = Lexicon();
  if (!lexicon || word.empty()) return std::nullopt;
  cst_val* phones = lex_lookup(lexicon, word.c_str(), nullptr, nullptr);
  std::string out;
  for (const cst_val* v = phones; v; v = val_cdr(v)) {
    const std::string phone = ModelPhone(val_string(val_car(v)));
    if (phone.empty() || phone == "PAU") continue;
    out += (out.empty() ? "" : " ") + phone;
  }
  if (phones) delete_val(phones);
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace platform::speech::detail
