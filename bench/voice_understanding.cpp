// Voice understanding of the local recogniser on synthesized speech: the share of expected
// phrases heard exactly while the recogniser is told them, and the share of other sentences
// reported as one of them (a false click). Prints the figures for the language model alone, the
// grammar alone over each whole utterance, the two together for limits on how long an utterance
// may last for the phrase chosen, and the recogniser as the application runs it (the language
// model's words as the phrases' rival), over several espeak-ng voices and speeds, then the same
// over Debian's flite voices, closer to a human voice than espeak-ng's formants, which the en-us
// model hears poorly. Each corpus is measured as synthesized, with digital silence around the
// speech, and over a microphone's hiss, as a trainee is heard; `--dump` also prints every
// utterance, `--sweep` more limits, `--voice NAME` measures only that voice's utterances, and
// `--rival LOG10` and `--heard-phones N` try other limits for the recogniser as run.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RunProgram.h"
#include "platform/audio/WavDecoder.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"

namespace {

using namespace platform::speech;
using namespace platform::speech::detail;

const std::vector<std::string> kExpected = {"i am ready", "start",    "hello marla", "continue", "yes",
                                            "no",         "next",     "try again",   "paraphrase", "ask open questions"};
const std::vector<std::string> kOthers = {
    "I understand that the project slipped this week",
    "Could you tell me more about what happened",
    "That must have been really frustrating for you",
    "What do you think we should do about the deadline",
    "I would like to help you with the report",
    "The weather was lovely this morning",
    "Let us talk about the schedule tomorrow",
    "I heard that the client called again",
    "How are you feeling about the presentation",
    "We can ask the team for some support",
    "I am not sure what you mean",
    "Thank you for telling me this",
    "It sounds like you had a difficult week",
    "Maybe we could split the work differently",
    "When is the next meeting with the manager",
    "I think the numbers look fine",
    "Please send me the file later",
    "The coffee machine is broken again",
    "My train was late this morning",
    "I see what you are saying",
    "Okay",
    "Sure",
    "Thanks",
    "I see",
    "Not yet",
    "Good morning",
    "Maybe later",
    "Right",
};
struct Voice {
  const char* name;
  int wpm;  // espeak-ng only: flite speaks at its voice's own pace
};
const std::vector<Voice> kEspeakVoices = {{"en-us", 160}, {"en", 140}, {"en+f3", 175}, {"en+m3", 190},
                                          {"en-us", 120}, {"en+f3", 145}, {"en", 200},  {"en+m3", 150}};
const std::vector<Voice> kFliteVoices = {{"slt", 0}, {"rms", 0}, {"awb", 0}, {"kal16", 0}};

struct Utterance {
  std::string text;
  std::string normalized;
  bool expected = false;
  std::string voice;
  int wpm = 0;
  std::vector<int16_t> pcm;
};

std::vector<int16_t> ToPcm16k(const platform::AudioClip& clip) {
  auto at16k = SpeechSynthesizer::Resample(clip, kDecoderRate);
  std::vector<float> samples(size_t(0.3 * kDecoderRate), 0.0f);
  samples.insert(samples.end(), at16k->Samples().begin(), at16k->Samples().end());
  samples.resize(samples.size() + size_t(1.0 * kDecoderRate), 0.0f);
  std::vector<int16_t> pcm;
  platform::AppendInt16(samples, pcm);
  return pcm;
}

// `text` spoken by flite's `voice`, or nothing when flite is not installed or fails.
platform::AudioClipPtr FliteSpeak(const std::string& text, const std::string& voice) {
  const std::string wav = (std::filesystem::temp_directory_path() / ("velmora-flite-" + std::to_string(getpid()) + ".wav")).string();
  if (!bench::RunProgram({"flite", "-voice", voice, "-t", text, "-o", wav}, 2)) return nullptr;
  auto loaded = platform::WavDecoder::LoadWavFile(wav);
  std::filesystem::remove(wav);
  return loaded.clip;
}

// A microphone is never silent: white noise of this peak amplitude (16-bit), about -55 dBFS,
// is what a quiet room and a laptop's microphone give. The corpus is measured clean and over it.
constexpr int kHissPeak = 100;

// A seed for the utterance's hiss that follows the utterance, not its place in the corpus, so
// that a voice measured alone hears the hiss it hears in the whole bench (FNV-1a).
unsigned HissSeed(const Utterance& u) {
  uint32_t hash = 2166136261u;
  for (char c : u.voice + ' ' + std::to_string(u.wpm) + ' ' + u.text) hash = (hash ^ uint8_t(c)) * 16777619u;
  return hash % 2147483646u + 1u;  // minstd_rand's seeds are 1 .. 2^31 - 2
}

// `corpus` with hiss added to every sample, the same from run to run.
std::vector<Utterance> OverHiss(std::vector<Utterance> corpus) {
  for (size_t i = 0; i < corpus.size(); ++i) {
    std::minstd_rand random(HissSeed(corpus[i]));
    std::uniform_int_distribution<int> hiss(-kHissPeak, kHissPeak);
    for (int16_t& sample : corpus[i].pcm) sample = int16_t(std::clamp(sample + hiss(random), -32768, 32767));
  }
  return corpus;
}

std::vector<Utterance> Corpus(bool flite) {
  SpeechSynthesizer synthesizer;
  std::vector<Utterance> corpus;
  for (const auto& voice : flite ? kFliteVoices : kEspeakVoices) {
    for (int pass = 0; pass < 2; ++pass) {
      for (const auto& text : pass == 0 ? kExpected : kOthers) {
        auto clip = flite ? FliteSpeak(text, voice.name) : synthesizer.Synthesize(text, voice.name, voice.wpm);
        if (!clip) continue;
        corpus.push_back({text, NormalizedPhrase(text), pass == 0, voice.name, voice.wpm, ToPcm16k(*clip)});
      }
    }
  }
  return corpus;
}

// Runs `work(worker, i)` for every utterance index, one worker and one thread per voice (name
// and speed), each taking its voice's utterances in the corpus's order: the recogniser adapts to
// the voice it hears, and a trainee's recogniser hears only the trainee. The figures are then
// the same from run to run.
template <class Make, class Work>
void ByVoice(const std::vector<Utterance>& corpus, Make make, Work work) {
  std::vector<std::vector<size_t>> voices;
  std::vector<std::pair<std::string, int>> keys;
  for (size_t i = 0; i < corpus.size(); ++i) {
    const std::pair<std::string, int> key{corpus[i].voice, corpus[i].wpm};
    const size_t voice = size_t(std::find(keys.begin(), keys.end(), key) - keys.begin());
    if (voice == keys.size()) keys.push_back(key), voices.emplace_back();
    voices[voice].push_back(i);
  }
  std::vector<std::thread> pool;
  for (const auto& indices : voices) {
    pool.emplace_back([&] {
      auto worker = make();
      for (size_t i : indices) work(*worker, i);
    });
  }
  for (auto& thread : pool) thread.join();
}

// The recogniser's limits as the application runs them, unless the command line overrides them.
RecognizerOptions gLimits;

RecognizerOptions Options() {
  RecognizerOptions options = gLimits;
  options.modelFolder = PocketSphinxClient::DefaultModelFolder();
  options.pronunciationsFile = VELMORA_SOURCE_DIR "/content/speech/pronunciations.txt";
  options.interimResults = false;
  return options;
}

// The whole recogniser as the application runs it: every final result of each utterance.
std::vector<std::vector<RecognizerResult>> DecodeWithRecognizer(const std::vector<Utterance>& corpus) {
  std::vector<std::vector<RecognizerResult>> finals(corpus.size());
  ByVoice(
      corpus,
      [&] {
        auto recognizer = std::make_unique<PocketSphinxRecognizer>(Options());
        recognizer->SetExpectedPhrases(kExpected);
        return recognizer;
      },
      [&](PocketSphinxRecognizer& recognizer, size_t i) {
        recognizer.Process(corpus[i].pcm, finals[i]);
        recognizer.Finish(finals[i]);
      });
  return finals;
}

// The language model's words over a whole utterance.
std::string Heard(const std::vector<RecognizerResult>& finals) {
  std::string heard;
  for (const auto& final : finals) heard += (heard.empty() ? "" : " ") + final.heard.text;
  return heard;
}

// The grammar search over a whole utterance: the phrase it forces the audio onto, the frames
// it searched and the phrase's phones.
struct Forced {
  std::string phrase;
  std::string heard;
  int frames = 0;
  int phones = 0;
};

std::vector<Forced> DecodeWithGrammar(const std::vector<Utterance>& corpus,
                                      const std::vector<std::vector<RecognizerResult>>& finals) {
  std::vector<Forced> forced(corpus.size());
  const auto paths = PocketSphinxModelPaths::InFolder(PocketSphinxClient::DefaultModelFolder());
  std::vector<std::string> phrases;
  for (const auto& phrase : kExpected) phrases.push_back(NormalizedPhrase(phrase));
  ByVoice(
      corpus,
      [&] {
        auto decoder = std::make_unique<PocketSphinxDecoder>(paths, PocketSphinxDecoder::Search::Grammar, 50);
        decoder->SetPhrases(phrases);
        return decoder;
      },
      [&](PocketSphinxDecoder& decoder, size_t i) {
        decoder.StartUtterance();
        decoder.Process(corpus[i].pcm);
        const auto phrase = decoder.EndUtterance();
        forced[i] = {phrase.text, Heard(finals[i]), phrase.frames, decoder.PhoneCount(phrase.text)};
      });
  return forced;
}

bool IsExpected(const std::string& text) {
  return std::find(kExpected.begin(), kExpected.end(), text) != kExpected.end();
}

struct Figures {
  int heard = 0, expected = 0, falseClicks = 0, others = 0;
  void Add(const Utterance& u, const std::vector<std::string>& reported) {
    if (u.expected) {
      ++expected;
      heard += reported.size() == 1 && reported[0] == u.normalized;
    } else {
      ++others;
      falseClicks += std::any_of(reported.begin(), reported.end(), IsExpected);
    }
  }
};

void Print(const std::string& name, const Figures& f) {
  std::printf("%-40s heard %3d/%3d = %5.1f %%   false clicks %3d/%3d = %5.1f %%\n", name.c_str(), f.heard,
              f.expected, 100.0 * f.heard / std::max(f.expected, 1), f.falseClicks, f.others,
              100.0 * f.falseClicks / std::max(f.others, 1));
}

std::vector<std::string> Reported(const std::vector<RecognizerResult>& finals, bool languageModelOnly) {
  std::vector<std::string> reported;
  for (const auto& final : finals) reported.push_back(languageModelOnly ? final.heard.text : final.transcript);
  return reported;
}

void Dump(const std::vector<Utterance>& corpus, const std::vector<std::vector<RecognizerResult>>& finals) {
  for (size_t i = 0; i < corpus.size(); ++i) {
    const Utterance& u = corpus[i];
    std::printf("%s %-6s %3d \"%s\"\n", u.expected ? "EXPECTED" : "OTHER   ", u.voice.c_str(), u.wpm, u.text.c_str());
    for (const auto& final : finals[i])
      std::printf("    reported \"%s\"  language model \"%s\"  grammar \"%s\"\n", final.transcript.c_str(),
                  final.heard.text.c_str(), final.phraseSearch.text.c_str());
  }
}

// Prints the figures over `corpus`.
void Measure(const std::vector<Utterance>& corpus, bool dump, bool sweep) {
  const auto finals = DecodeWithRecognizer(corpus);
  if (dump) Dump(corpus, finals);
  Figures lmOnly, used;
  for (size_t i = 0; i < corpus.size(); ++i) {
    lmOnly.Add(corpus[i], Reported(finals[i], true));
    used.Add(corpus[i], Reported(finals[i], false));
  }
  Print("language model alone", lmOnly);
  const auto forced = DecodeWithGrammar(corpus, finals);
  if (dump)
    for (size_t i = 0; i < corpus.size(); ++i)
      std::printf("%s \"%s\" heard \"%s\" grammar \"%s\" %d frames %d phones\n",
                  corpus[i].expected ? "EXPECTED" : "OTHER   ", corpus[i].text.c_str(), forced[i].heard.c_str(),
                  forced[i].phrase.c_str(), forced[i].frames, forced[i].phones);
  // The whole-utterance grammar's choice, taken when the language model did not hear a phrase
  // itself and the utterance is short enough for the phrase (0 = always taken).
  std::vector<double> limits = {0, kMaxFramesPerPhone};
  if (sweep) limits = {0, 6, 8, 10, 11, 12, 13, 14, 16, 20};
  for (double limit : limits) {
    Figures f;
    for (size_t i = 0; i < corpus.size(); ++i) {
      const Forced& x = forced[i];
      const int speech = x.frames - kPreSpeechFrames - 50;
      const bool fits = limit == 0 || (!x.heard.empty() && speech <= limit * std::max(x.phones, 1));
      const std::string& reported = IsExpected(x.heard) || !fits ? x.heard : x.phrase;
      f.Add(corpus[i], reported.empty() ? std::vector<std::string>{} : std::vector<std::string>{reported});
    }
    char name[80];
    std::snprintf(name, sizeof name, limit == 0 ? "grammar alone" : "both, at most %.0f frames per phone", limit);
    Print(name, f);
  }
  char name[120];
  std::snprintf(name, sizeof name,
                "recogniser as run (rival at 1e%d, at most %g frames and %g phones heard per phone)",
                gLimits.rivalLog10Weight, gLimits.maxFramesPerPhone, gLimits.maxHeardPhonesPerPhone);
  Print(name, used);
}

}  // namespace

int main(int argc, char** argv) {
  bool dump = false, sweep = false;
  std::string onlyVoice;
  for (int i = 1; i < argc; ++i) {
    dump |= std::strcmp(argv[i], "--dump") == 0;
    sweep |= std::strcmp(argv[i], "--sweep") == 0;
    if (std::strcmp(argv[i], "--voice") == 0 && i + 1 < argc) onlyVoice = argv[++i];
    if (std::strcmp(argv[i], "--rival") == 0 && i + 1 < argc) gLimits.rivalLog10Weight = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--heard-phones") == 0 && i + 1 < argc) gLimits.maxHeardPhonesPerPhone = std::atof(argv[++i]);
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  for (const bool flite : {false, true}) {
    auto corpus = Corpus(flite);
    const size_t voices = (flite ? kFliteVoices : kEspeakVoices).size();
    if (corpus.empty()) {
      std::printf("\n%s: no utterances could be synthesized (is it installed?)\n", flite ? "flite" : "espeak-ng");
      continue;
    }
    // Filtered after synthesis, not before: espeak-ng's output depends on what it spoke before,
    // and a voice measured alone must hear the audio it hears in the whole bench.
    if (!onlyVoice.empty()) {
      std::erase_if(corpus, [&](const Utterance& u) { return u.voice != onlyVoice; });
      if (corpus.empty()) continue;
    }
    for (const bool hiss : {false, true}) {
      const std::string spoken =
          onlyVoice.empty() ? std::to_string(voices) + (flite ? " flite voices" : " espeak-ng voices and speeds")
                            : (flite ? "flite voice " : "espeak-ng voice ") + onlyVoice;
      std::printf("\n%zu utterances: %zu expected phrases and %zu other sentences, %s, %s\n", corpus.size(),
                  kExpected.size(), kOthers.size(), spoken.c_str(),
                  hiss ? "over microphone hiss" : "with digital silence around them");
      Measure(hiss ? OverHiss(corpus) : corpus, dump, sweep);
    }
  }
  return 0;
}
