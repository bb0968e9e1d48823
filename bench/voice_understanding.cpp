// Voice understanding of the local recogniser on synthesized speech: the share of expected
// phrases heard exactly while the recogniser is told them, and the share of other sentences
// reported as one of them (a false click). The recogniser is told one set of phrases at a time,
// as the application's steps tell it theirs: the call to action, voice buttons of one word or
// two, one conversation part's options at a time and the card quiz's behaviours, the shipped
// ones read from the content folder, and a card file of one-word behaviours. Under each set it
// hears the set's phrases, near neighbours of them (a word off, or sounding alike), short
// replies and answer-like sentences. The corpora are flite's voices at several speeds (closer
// to a person's) and espeak-ng's formant voices, which the en-us model hears poorly. Each is
// measured as synthesized, with digital silence around the speech, and over a microphone's hiss,
// as a trainee is heard. Prints the language model alone and the recogniser as the application
// runs it, overall and by the phrase's number of words and by set.
//
// `--dump` also prints every utterance (with `--judge`, how each measured against the phrase the
// grammar chose, even where a limit refused it early); `--corpus flite|espeak-ng`, `--voice NAME` and
// `--condition silence|hiss` measure only those; `--margin N`, `--edits N`, `--heard-phones N`, `--frames N` (each per phone of the
// phrase), `--clear-gap N`, `--clear-edits N` (per phone) and `--loop-gap N` (per frame) for a phrase
// that fits clearly better than the language model's words, `--one-word-edits N`,
// `--one-word-clear-gap N` and `--one-word-loop-gap N` the same for a phrase of one word, `--early-end FRAMES` and `--post-speech FRAMES` (silence that ends an utterance) try
// other limits. `--hiss-seed N` hears another realisation of the hiss (0, the default, is the
// bench's own). `--capture sinc|polyphase` hands each clip over as the microphone does, at 22050 Hz,
// and takes it to 16 kHz with libsamplerate's fastest sinc converter or the polyphase filter
// (the local client's); without it, clips go to 16 kHz at once.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/speech/EditDistance.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"

namespace {

using namespace platform::speech;
using namespace platform::speech::detail;

// Phrases the recogniser is told together, and sentences close to them that are not them.
struct PhraseSet {
  std::string name;
  std::vector<std::string> phrases;
  std::vector<std::string> neighbours;
};

// Near neighbours of the shipped content's phrases: a word off, part of one, or sounding alike.
const std::vector<std::string> kCallToActionNeighbours = {"I'm not ready", "Are you ready", "I'm already here",
                                                          "Ready when you are"};
const std::vector<std::vector<std::string>> kDialogNeighbours = {
    {"Come and sit down", "Tell me what happened", "I only have five minutes"},
    {"Why didn't you tell me", "That sounds like fun", "What was it like"},
    {"What would help", "Don't worry", "Everyone has a bad day"},
};
const std::vector<std::string> kQuizNeighbours = {"Ask a question", "I know the feeling", "Keep listening",
                                                  "Repeat after me", "Use your name"};
// A card file of one-word behaviours, as downloaded card files may hold, and words like them.
const std::vector<std::string> kOneWordBehaviours = {"Paraphrase", "Summarise", "Reflect", "Clarify", "Pause"};
const std::vector<std::string> kOneWordNeighbours = {"Her phrase", "Some advice", "Reflex", "Classify", "Pass"};

std::optional<std::string> ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The first string value of `key` anywhere in `node`.
std::optional<std::string> FindString(const nlohmann::json& node, const std::string& key) {
  if (node.is_object() && node.contains(key) && node[key].is_string()) return node[key].get<std::string>();
  if (!node.is_object() && !node.is_array()) return std::nullopt;
  for (const auto& child : node)
    if (auto found = FindString(child, key)) return found;
  return std::nullopt;
}

// The second cell of a CSV line (commas inside double quotes do not split; "" is a quote).
std::string SecondCell(const std::string& line) {
  std::string cell;
  int column = 0;
  bool quoted = false;
  for (size_t i = 0; i < line.size() && column < 2; ++i) {
    const char c = line[i];
    if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"') cell += line[++i];
    else if (c == '"') quoted = !quoted;
    else if (c == ',' && !quoted) ++column;
    else if (column == 1 && c != '\r') cell += c;
  }
  return cell;
}

// The call to action, the voice buttons' words, each conversation part's options and the card
// quiz's behaviours, the shipped ones read from the content folder.
std::vector<PhraseSet> PhraseSets() {
  const std::string content = VELMORA_SOURCE_DIR "/content/";
  std::vector<PhraseSet> sets;
  const auto scenario = ReadText(content + "scenarios/default.json");
  const auto cta = scenario ? FindString(nlohmann::json::parse(*scenario, nullptr, false), "CtaPhrase") : std::nullopt;
  if (cta) sets.push_back({"call to action", {*cta}, kCallToActionNeighbours});
  else std::printf("no call to action: content/scenarios/default.json holds no CtaPhrase\n");
  sets.push_back({"voice buttons",
                  {"Start", "Next", "Continue", "Yes", "No", "Try again", "Hello Marla"},
                  {"Stop", "Text me", "Now", "Guess so", "Try harder", "Hello there", "Can you help"}});
  const auto dialogText = ReadText(content + "Scripts/dialog.json");
  const auto dialog = dialogText ? nlohmann::json::parse(*dialogText, nullptr, false) : nlohmann::json();
  if (!dialog.is_object() || !dialog.contains("parts")) std::printf("no conversation: content/Scripts/dialog.json has no parts\n");
  for (size_t part = 0; dialog.is_object() && dialog.contains("parts") && part < dialog["parts"].size(); ++part) {
    PhraseSet set{"dialog, part " + std::to_string(part + 1), {}, {}};
    for (const auto& option : dialog["parts"][part].value("userOptions", nlohmann::json::array()))
      if (option.is_string()) set.phrases.push_back(option.get<std::string>());
    if (part < kDialogNeighbours.size()) set.neighbours = kDialogNeighbours[part];
    if (!set.phrases.empty()) sets.push_back(std::move(set));
  }
  PhraseSet quiz{"card quiz", {}, kQuizNeighbours};
  std::istringstream cards(ReadText(content + "CardGame/Cards.csv").value_or(""));
  std::string line;
  for (bool header = true; std::getline(cards, line); header = false)
    if (!header && !SecondCell(line).empty()) quiz.phrases.push_back(SecondCell(line));
  if (!quiz.phrases.empty()) sets.push_back(std::move(quiz));
  else std::printf("no card quiz: content/CardGame/Cards.csv holds no behaviours\n");
  sets.push_back({"card quiz of one-word behaviours", kOneWordBehaviours, kOneWordNeighbours});
  return sets;
}

const std::vector<PhraseSet> kSets = PhraseSets();

const std::vector<std::string> kShortReplies = {"Okay", "Sure", "Thanks",   "I see",  "Not yet", "Good morning",
                                                "Maybe later", "Right", "Hmm", "Uh huh", "Really", "Go on",
                                                "Me too", "Exactly", "Fine"};
const std::vector<std::string> kSentences = {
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
};

struct Voice {
  const char* name;
  int wpm;
};
// flite at its own pace (kFliteOwnWordsPerMinute), slower as people answer and faster.
const std::vector<Voice> kFliteVoices = {{"slt", 200}, {"rms", 200}, {"awb", 200}, {"kal16", 200}, {"kal", 200},
                                         {"slt", 150}, {"rms", 150}, {"awb", 150}, {"kal16", 240}};
const std::vector<Voice> kEspeakVoices = {{"en-us", 160}, {"en", 140}, {"en+f3", 175}, {"en+m3", 190},
                                          {"en-us", 120}, {"en+f3", 145}, {"en", 200},  {"en+m3", 150}};

enum class Kind { Phrase, Neighbour, ShortReply, Sentence };

// One utterance of a voice's stream: which text, heard while which set is expected.
struct Heard {
  size_t set = 0;
  size_t text = 0;  // into the voice's texts
  Kind kind = Kind::Sentence;
};

// Everything one voice says, in the order its recogniser hears it.
struct VoiceStream {
  Voice voice;
  std::vector<std::string> texts;
  std::vector<std::vector<int16_t>> pcm;  // per text
  std::vector<Heard> stream;
};

// How clips reach 16 kHz: from the capture rate with this converter, or at once when unset.
std::optional<platform::ResamplerQuality> gCapture;
constexpr int kCaptureRate = 22050;

std::vector<float> At16k(const platform::AudioClip& clip) {
  if (!gCapture) return SpeechSynthesizer::Resample(clip, kDecoderRate)->Samples();
  platform::Resampler resampler(kCaptureRate, kDecoderRate, *gCapture);
  std::vector<float> out;
  resampler.Process(SpeechSynthesizer::Resample(clip, kCaptureRate)->Samples(), out);
  resampler.Flush(out);
  return out;
}

std::vector<int16_t> ToPcm16k(const platform::AudioClip& clip) {
  const std::vector<float> at16k = At16k(clip);
  std::vector<float> samples(size_t(0.3 * kDecoderRate), 0.0f);
  samples.insert(samples.end(), at16k.begin(), at16k.end());
  samples.resize(samples.size() + size_t(1.0 * kDecoderRate), 0.0f);
  std::vector<int16_t> pcm;
  platform::AppendInt16(samples, pcm);
  return pcm;
}

// A microphone is never silent: white noise of this peak amplitude (16-bit), about -55 dBFS,
// is what a quiet room and a laptop's microphone give. The corpus is measured clean and over it.
constexpr int kHissPeak = 100;

// Which hiss the corpus hears: 0 is the bench's own; others give other realisations of the same
// noise, so that a difference between two runs can be weighed against the spread between hisses.
unsigned gHissSeed = 0;

// A seed for the utterance's hiss that follows the voice and text, not the place in the corpus,
// so that a voice measured alone hears the hiss it hears in the whole bench (FNV-1a).
unsigned HissSeed(const Voice& voice, const std::string& text) {
  std::string key = std::string(voice.name) + ' ' + std::to_string(voice.wpm) + ' ' + text;
  if (gHissSeed != 0) key += " #" + std::to_string(gHissSeed);
  uint32_t hash = 2166136261u;
  for (char c : key) hash = (hash ^ uint8_t(c)) * 16777619u;
  return hash % 2147483646u + 1u;  // minstd_rand's seeds are 1 .. 2^31 - 2
}

VoiceStream OverHiss(VoiceStream voice) {
  for (size_t i = 0; i < voice.texts.size(); ++i) {
    std::minstd_rand random(HissSeed(voice.voice, voice.texts[i]));
    std::uniform_int_distribution<int> hiss(-kHissPeak, kHissPeak);
    for (int16_t& sample : voice.pcm[i]) sample = int16_t(std::clamp(sample + hiss(random), -32768, 32767));
  }
  return voice;
}

// The voice's stream: set after set, its phrases, its neighbours, the short replies and the sentences.
VoiceStream Speak(SpeechSynthesizer& synthesizer, const Voice& voice) {
  VoiceStream out{voice, {}, {}, {}};
  auto add = [&](size_t set, const std::string& text, Kind kind) {
    size_t index = size_t(std::find(out.texts.begin(), out.texts.end(), text) - out.texts.begin());
    if (index == out.texts.size()) {
      auto clip = synthesizer.Synthesize(text, voice.name, voice.wpm);
      if (!clip) return;
      out.texts.push_back(text);
      out.pcm.push_back(ToPcm16k(*clip));
    }
    out.stream.push_back({set, index, kind});
  };
  for (size_t set = 0; set < kSets.size(); ++set) {
    for (const auto& text : kSets[set].phrases) add(set, text, Kind::Phrase);
    for (const auto& text : kSets[set].neighbours) add(set, text, Kind::Neighbour);
    for (const auto& text : kShortReplies) add(set, text, Kind::ShortReply);
    for (const auto& text : kSentences) add(set, text, Kind::Sentence);
  }
  return out;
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

// Every final result of each utterance of the stream, one recogniser for the voice (a trainee's
// recogniser hears only the trainee, and the spectral mean it learns decides close calls).
std::vector<std::vector<RecognizerResult>> Recognise(const VoiceStream& voice) {
  std::vector<std::vector<RecognizerResult>> finals(voice.stream.size());
  PocketSphinxRecognizer recognizer(Options());
  size_t set = kSets.size();
  for (size_t i = 0; i < voice.stream.size(); ++i) {
    const Heard& heard = voice.stream[i];
    if (heard.set != set) recognizer.SetExpectedPhrases(kSets[set = heard.set].phrases);
    recognizer.Process(voice.pcm[heard.text], finals[i]);
    recognizer.Finish(finals[i]);
  }
  return finals;
}

struct Count {
  int hits = 0, total = 0;
  void Add(bool hit) { hits += hit, ++total; }
};

struct Figures {
  Count heard, falseClicks;
  std::map<std::string, Count> heardBy, clicksBy;
  Count wordErrors;  // the language model's words against the sentences': errors, words said
};

const char* WordsLabel(const std::string& phrase) {
  const size_t words = PhraseWords(NormalizedPhrase(phrase)).size();
  return words == 1 ? "phrases of one word" : words == 2 ? "phrases of two words" : "phrases of three words and more";
}

const char* KindLabel(Kind kind) {
  return kind == Kind::Neighbour ? "near neighbours" : kind == Kind::ShortReply ? "short replies" : "sentences";
}

void Add(Figures& f, const VoiceStream& voice, const Heard& h, const std::vector<std::string>& reported) {
  const PhraseSet& set = kSets[h.set];
  std::vector<std::string> phrases;
  for (const auto& p : set.phrases) phrases.push_back(NormalizedPhrase(p));
  if (h.kind == Kind::Phrase) {
    const bool hit = reported.size() == 1 && reported[0] == NormalizedPhrase(voice.texts[h.text]);
    f.heard.Add(hit);
    f.heardBy[WordsLabel(voice.texts[h.text])].Add(hit);
    f.heardBy[std::string("set: ") + set.name].Add(hit);
    return;
  }
  const bool click = std::any_of(reported.begin(), reported.end(), [&](const std::string& r) {
    return std::find(phrases.begin(), phrases.end(), r) != phrases.end();
  });
  f.falseClicks.Add(click);
  f.clicksBy[KindLabel(h.kind)].Add(click);
  if (h.kind != Kind::Sentence || h.set != 0) return;  // each sentence counted once per voice
  std::string heard;
  for (const auto& r : reported) heard += (heard.empty() ? "" : " ") + r;
  const auto said = PhraseWords(NormalizedPhrase(voice.texts[h.text]));
  f.wordErrors.hits += EditDistance(said, PhraseWords(heard));
  f.wordErrors.total += int(said.size());
}

std::string Percent(const Count& c) {
  char text[64];
  std::snprintf(text, sizeof text, "%4d/%4d = %5.1f %%", c.hits, c.total, 100.0 * c.hits / std::max(c.total, 1));
  return text;
}

void Print(const std::string& name, const Figures& f, bool details) {
  std::printf("%-28s heard %s   false clicks %s\n", name.c_str(), Percent(f.heard).c_str(), Percent(f.falseClicks).c_str());
  if (!details) return;
  for (const auto& [label, count] : f.heardBy) std::printf("    heard, %-36s %s\n", label.c_str(), Percent(count).c_str());
  for (const auto& [label, count] : f.clicksBy) std::printf("    false clicks on %-28s %s\n", label.c_str(), Percent(count).c_str());
  std::printf("    word errors on the sentences         %s\n", Percent(f.wordErrors).c_str());
}

std::vector<std::string> Reported(const std::vector<RecognizerResult>& finals, bool languageModelOnly) {
  std::vector<std::string> reported;
  for (const auto& final : finals) reported.push_back(languageModelOnly ? final.heard.text : final.transcript);
  return reported;
}

void Dump(const VoiceStream& voice, const std::vector<std::vector<RecognizerResult>>& finals) {
  static const char* kinds[] = {"EXPECTED ", "NEIGHBOUR", "REPLY    ", "SENTENCE "};
  for (size_t i = 0; i < voice.stream.size(); ++i) {
    const Heard& h = voice.stream[i];
    std::printf("%s %-6s %3d [%s] \"%s\"\n", kinds[int(h.kind)], voice.voice.name, voice.voice.wpm,
                kSets[h.set].name.c_str(), voice.texts[h.text].c_str());
    for (const auto& final : finals[i]) {
      std::printf("    reported \"%s\"  language model \"%s\"  phrase search \"%s\"", final.transcript.c_str(),
                  final.heard.text.c_str(), final.phraseSearch.text.c_str());
      const PhraseJudgement& j = final.judgement;
      if (!j.phrase.empty())
        std::printf("  judged \"%s\": frames %.2f heard phones %.2f edits %.2f score gap %.1f%s", j.phrase.c_str(),
                    j.framesPerPhone, j.heardPhonesPerPhone, j.phoneEditsPerPhone, j.scoreGapPerPhone,
                    j.rivalSearched ? "" : " (no rival)");
      if (j.loopSearched)
        std::printf("  loop gap %.1f worst word %.1f", j.loopGapPerFrame, j.worstWordLoopGapPerFrame);
      if (j.spotSearched) std::printf("  spotted at 1e-%d", j.spottedAtExponent);
      if (j.nearSearched)
        std::printf("  near words \"%s\" \"%s\"", j.nearWordChosen1.c_str(), j.nearWordChosen2.c_str());
      std::printf("\n");
    }
  }
}

// Prints the figures over `voices`, each recognised on a thread of its own.
void Measure(const std::vector<VoiceStream>& voices, bool dump) {
  std::vector<std::vector<std::vector<RecognizerResult>>> finals(voices.size());
  std::vector<std::thread> pool;
  for (size_t v = 0; v < voices.size(); ++v) pool.emplace_back([&, v] { finals[v] = Recognise(voices[v]); });
  for (auto& thread : pool) thread.join();
  Figures lmOnly, used;
  for (size_t v = 0; v < voices.size(); ++v) {
    if (dump) Dump(voices[v], finals[v]);
    for (size_t i = 0; i < voices[v].stream.size(); ++i) {
      Add(lmOnly, voices[v], voices[v].stream[i], Reported(finals[v][i], true));
      Add(used, voices[v], voices[v].stream[i], Reported(finals[v][i], false));
    }
  }
  Print("language model alone", lmOnly, false);
  char name[512];
  std::snprintf(name, sizeof name,
                "recogniser as run (per phone: score margin %g, %g phone edits, %g frames, %g heard phones; "
                "fitting clearly better by %g: %g edits, %g per frame below the phone loop; "
                "one word: %g edits, clearly better by %g, %g below the loop)",
                gLimits.scoreMarginPerPhone, gLimits.maxPhoneEditsPerPhone, gLimits.maxFramesPerPhone,
                gLimits.maxHeardPhonesPerPhone, gLimits.clearScoreGapPerPhone, gLimits.maxPhoneEditsWhenClear,
                gLimits.maxLoopGapPerFrame, gLimits.maxPhoneEditsOneWord, gLimits.clearScoreGapOneWord,
                gLimits.maxLoopGapOneWord);
  Print(name, used, true);
}

}  // namespace

int main(int argc, char** argv) {
  bool dump = false;
  std::string onlyVoice, onlyCorpus, onlyCondition;
  for (int i = 1; i < argc; ++i) {
    const bool hasValue = i + 1 < argc;
    dump |= std::strcmp(argv[i], "--dump") == 0;
    gLimits.judgeFully |= std::strcmp(argv[i], "--judge") == 0;
    if (std::strcmp(argv[i], "--voice") == 0 && hasValue) onlyVoice = argv[++i];
    else if (std::strcmp(argv[i], "--corpus") == 0 && hasValue) onlyCorpus = argv[++i];
    else if (std::strcmp(argv[i], "--condition") == 0 && hasValue) onlyCondition = argv[++i];
    else if (std::strcmp(argv[i], "--margin") == 0 && hasValue) gLimits.scoreMarginPerPhone = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--edits") == 0 && hasValue) gLimits.maxPhoneEditsPerPhone = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--early-end") == 0 && hasValue) gLimits.earlyEndFrames = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--post-speech") == 0 && hasValue) gLimits.postSpeechFrames = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--heard-phones") == 0 && hasValue) gLimits.maxHeardPhonesPerPhone = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--frames") == 0 && hasValue) gLimits.maxFramesPerPhone = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--clear-gap") == 0 && hasValue) gLimits.clearScoreGapPerPhone = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--clear-edits") == 0 && hasValue) gLimits.maxPhoneEditsWhenClear = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--loop-gap") == 0 && hasValue) gLimits.maxLoopGapPerFrame = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--hiss-seed") == 0 && hasValue) gHissSeed = unsigned(std::strtoul(argv[++i], nullptr, 10));
    else if (std::strcmp(argv[i], "--one-word-edits") == 0 && hasValue) gLimits.maxPhoneEditsOneWord = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--one-word-clear-gap") == 0 && hasValue) gLimits.clearScoreGapOneWord = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--one-word-loop-gap") == 0 && hasValue) gLimits.maxLoopGapOneWord = std::atof(argv[++i]);
    else if (std::strcmp(argv[i], "--capture") == 0 && hasValue) {
      const std::string converter = argv[++i];
      if (converter != "sinc" && converter != "polyphase") {
        std::fprintf(stderr, "--capture takes sinc or polyphase, not \"%s\"\n", converter.c_str());
        return 2;
      }
      gCapture = converter == "sinc" ? platform::ResamplerQuality::SincFastest : platform::ResamplerQuality::Polyphase;
    }
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  size_t phrases = 0, neighbours = 0;
  for (const auto& set : kSets) phrases += set.phrases.size(), neighbours += set.neighbours.size();
  std::printf("%zu phrase sets: %zu phrases, %zu near neighbours; under every set %zu short replies and %zu sentences\n",
              kSets.size(), phrases, neighbours, kShortReplies.size(), kSentences.size());
  SpeechSynthesizer synthesizer;
  for (const char* corpus : {"flite", "espeak-ng"}) {
    if (!onlyCorpus.empty() && onlyCorpus != corpus) continue;
    const bool flite = std::strcmp(corpus, "flite") == 0;
    std::vector<VoiceStream> voices;
    // Every voice is spoken, then filtered: espeak-ng's output depends on what it spoke before,
    // and a voice measured alone must hear the audio it hears in the whole bench.
    for (const Voice& voice : flite ? kFliteVoices : kEspeakVoices) voices.push_back(Speak(synthesizer, voice));
    std::erase_if(voices, [&](const VoiceStream& v) { return v.texts.empty() || (!onlyVoice.empty() && onlyVoice != v.voice.name); });
    if (voices.empty()) {
      std::printf("\n%s: nothing could be synthesized for the voices asked for\n", corpus);
      continue;
    }
    std::string names;
    for (const auto& v : voices) names += std::string(names.empty() ? "" : ", ") + v.voice.name + " " + std::to_string(v.voice.wpm);
    for (const bool hiss : {false, true}) {
      if (!onlyCondition.empty() && onlyCondition != (hiss ? "hiss" : "silence")) continue;
      const std::string condition = !hiss ? "with digital silence around them"
                                    : "over microphone hiss (seed " + std::to_string(gHissSeed) + ")";
      std::printf("\n%s, %zu voices and speeds (%s; words per minute), %s\n", corpus, voices.size(), names.c_str(),
                  condition.c_str());
      std::vector<VoiceStream> heard = voices;
      if (hiss) std::transform(heard.begin(), heard.end(), heard.begin(), OverHiss);
      Measure(heard, dump);
    }
  }
  return 0;
}
