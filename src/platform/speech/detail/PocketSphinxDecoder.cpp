#include "platform/speech/detail/PocketSphinxDecoder.h"

#include <err.h>
#include <pocketsphinx.h>
#include <stdlib.h>
#include <unistd.h>

#include <sphinxbase/cmd_ln.h>
#include <sphinxbase/cmn.h>
#include <sphinxbase/feat.h>
#include <sphinxbase/fsg_model.h>
#include <sphinxbase/jsgf.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <type_traits>

#include "platform/log/Log.h"
#include "platform/speech/detail/PocketSphinxDictionary.h"

namespace platform::speech::detail {
namespace {

static_assert(std::is_same_v<mfcc_t, float>, "the spectral mean is kept as floats");

// The engine's spectral-mean state, or null when it keeps none of the expected size.
cmn_t* NormalizationOf(ps_decoder_t* decoder) {
  feat_t* feat = decoder ? ps_get_feat(decoder) : nullptr;
  if (!feat || !feat->cmn_struct || feat->cmn_struct->veclen != int(PocketSphinxDecoder::kCepstra)) return nullptr;
  return feat->cmn_struct;
}

// Fillers ("<sil>", "[NOISE]") and sentence marks are not words the trainee said.
bool IsFiller(const std::string& word) { return word.empty() || word[0] == '<' || word[0] == '['; }

// "word(2)" names the second pronunciation of "word".
std::string BaseWord(std::string word) {
  if (const auto open = word.find('('); open != std::string::npos && !word.empty() && word.back() == ')')
    word.erase(open);
  return word;
}

std::string JoinWords(const char* hyp) {
  std::istringstream in(hyp ? hyp : "");
  std::string word, text;
  while (in >> word) {
    word = BaseWord(word);
    if (IsFiller(word)) continue;
    if (!text.empty()) text += ' ';
    text += word;
  }
  return text;
}

// True when `text` can stand in a grammar as it is: lower-case words of letters, digits and
// apostrophes. The grammar language's own words ("public", "grammar") are plain words inside a
// rule, as the engine reads it.
bool IsPlainWords(const std::string& text) {
  const auto plain = [](unsigned char c) { return std::islower(c) || std::isdigit(c) || c == '\'' || c == ' '; };
  return !text.empty() && std::all_of(text.begin(), text.end(), plain);
}

cmd_ln_t* MakeConfig(const PocketSphinxModelPaths& paths, PocketSphinxDecoder::Search search, int postSpeechFrames,
                     const std::string& dictionary) {
  const std::string post = std::to_string(postSpeechFrames);
  const std::string pre = std::to_string(kPreSpeechFrames);
  if (search == PocketSphinxDecoder::Search::LanguageModel) {
    return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", paths.acousticModel.c_str(), "-lm",
                       paths.languageModel.c_str(), "-dict", dictionary.c_str(), "-vad_postspeech", post.c_str(),
                       "-vad_prespeech", pre.c_str(), nullptr);
  }
  // The loop of context-independent phones: one over every triphone of the model cost many times
  // the language model's search.
  if (search == PocketSphinxDecoder::Search::PhoneLoop) {
    return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", paths.acousticModel.c_str(), "-dict", dictionary.c_str(),
                       "-vad_postspeech", post.c_str(), "-vad_prespeech", pre.c_str(), "-allphone_ci", "yes",
                       nullptr);
  }
  // The lattice pass changed no result of the phrase search in bench_voice_understanding and
  // took a large share of its time in bench_speech.
  return cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", paths.acousticModel.c_str(), "-dict", dictionary.c_str(),
                     "-vad_postspeech", post.c_str(), "-vad_prespeech", pre.c_str(), "-bestpath", "no", nullptr);
}

// The engine reads its dictionary from a file only, so the vocabulary goes through a private
// temporary file that lives until the decoder has read it.
class VocabularyFile {
 public:
  explicit VocabularyFile(const std::string& text) {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-vocabulary-XXXXXX").string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return;
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(fd, text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    close(fd);
    path_ = pattern;
    if (written != text.size()) Release();
  }
  ~VocabularyFile() { Release(); }
  VocabularyFile(const VocabularyFile&) = delete;
  VocabularyFile& operator=(const VocabularyFile&) = delete;
  /// Empty when the file could not be written.
  const std::string& Path() const { return path_; }

 private:
  void Release() {
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
  }
  std::string path_;
};

// The engine's log is one process-wide file that every decoder's start-up reopens ("-logfn"),
// which races when decoders start on several threads. It is switched off once instead (our own
// messages say what went wrong), and decoders are created one at a time.
std::mutex& InitMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

void SilenceEngineLog() {
  static std::once_flag once;
  std::call_once(once, [] { err_set_logfp(nullptr); });
}

PocketSphinxModelPaths PocketSphinxModelPaths::InFolder(const std::string& folder) {
  return {folder + "/en-us", folder + "/en-us.lm.bin", folder + "/cmudict-en-us.dict"};
}

std::optional<std::string> PocketSphinxModelPaths::FirstMissing() const {
  for (const std::string* path : {&acousticModel, &languageModel, &dictionary}) {
    std::error_code error;
    if (!std::filesystem::exists(*path, error)) return *path;
  }
  return std::nullopt;
}

PocketSphinxDecoder::PocketSphinxDecoder(const PocketSphinxModelPaths& paths, Search search, int postSpeechFrames)
    : search_(search) {
  if (const auto missing = paths.FirstMissing()) {
    Log::Error("PocketSphinx: model file missing: " + *missing + " (expected the package pocketsphinx-en-us)");
    return;
  }

  SilenceEngineLog();
  // Both searches start from the everyday vocabulary; the words a phrase needs beyond it are added.
  dictionary_ = PocketSphinxDictionary::Of(paths);
  if (!dictionary_) return;
  const VocabularyFile vocabulary(dictionary_->VocabularyText());
  if (vocabulary.Path().empty()) {
    Log::Error("PocketSphinx: cannot write the vocabulary to a temporary file in " +
               std::filesystem::temp_directory_path().string() + " (check that TMPDIR is writable)");
    return;
  }
  std::lock_guard lock(InitMutex());
  cmd_ln_t* config = MakeConfig(paths, search, postSpeechFrames, vocabulary.Path());
  if (!config) {
    Log::Error("PocketSphinx: the decoder refused its configuration for the model in " + paths.acousticModel);
    return;
  }
  decoder_ = ps_init(config);
  cmd_ln_free_r(config);  // the decoder holds its own reference
  if (!decoder_) {
    Log::Error("PocketSphinx: cannot load the model in " + paths.acousticModel);
    return;
  }
  // Without a phone language model the loop weighs every phone after every other alike: the
  // model's phone trigrams made a search of it cost more than the language model's own.
  if (search == Search::PhoneLoop &&
      (ps_set_allphone(decoder_, "phones", nullptr) < 0 || ps_set_search(decoder_, "phones") < 0)) {
    Log::Error("PocketSphinx: the phone loop search was refused for the model in " + paths.acousticModel);
    ps_free(decoder_);
    decoder_ = nullptr;
  }
}

PocketSphinxDecoder::~PocketSphinxDecoder() {
  if (!decoder_) return;
  if (inUtterance_) ps_end_utt(decoder_);
  // The phone loop keeps the phones of its last utterance until it backtraces again, and the
  // engine frees the search without them. An utterance of no frames backtraces to nothing and
  // so frees the list, which would otherwise be lost with every phone-loop decoder.
  if (search_ == Search::PhoneLoop && ps_start_utt(decoder_) == 0) ps_end_utt(decoder_);
  ps_free(decoder_);
}

bool PocketSphinxDecoder::Knows(const std::string& word) const {
  if (!decoder_) return false;
  char* phones = ps_lookup_word(decoder_, word.c_str());
  const bool known = phones != nullptr;
  ckd_free(phones);
  return known;
}

std::optional<std::string> PocketSphinxDecoder::Phones(const std::string& word) const {
  if (!decoder_) return std::nullopt;
  char* phones = ps_lookup_word(decoder_, word.c_str());
  if (!phones) return std::nullopt;
  std::string result(phones);
  ckd_free(phones);
  return result;
}

int PocketSphinxDecoder::PhoneCount(const std::string& text) const {
  if (!decoder_) return 0;
  int count = 0;
  for (const auto& word : PhraseWords(text)) {
    char* phones = ps_lookup_word(decoder_, word.c_str());
    count += int(PhraseWords(phones ? phones : "").size());
    ckd_free(phones);
  }
  return count;
}

bool PocketSphinxDecoder::AddWord(const std::string& word, const std::string& phones, bool update) {
  if (!decoder_) return false;
  return ps_add_word(decoder_, word.c_str(), phones.c_str(), update ? TRUE : FALSE) >= 0;
}

// What ps_set_jsgf_string does, but freeing the parsed grammar, which that call of this
// PocketSphinx keeps for ever (a few kB at every phrase search, LeakSanitizer found it).
bool PocketSphinxDecoder::SetGrammar(const std::string& name, const std::string& jsgf) {
  jsgf_t* grammar = jsgf_parse_string(jsgf.c_str(), nullptr);
  if (!grammar) return false;
  bool set = false;
  if (jsgf_rule_t* rule = jsgf_get_public_rule(grammar)) {
    const float languageWeight = float(cmd_ln_float_r(ps_get_config(decoder_), "-lw"));
    if (fsg_model_t* fsg = jsgf_build_fsg(grammar, rule, ps_get_logmath(decoder_), languageWeight)) {
      set = ps_set_fsg(decoder_, name.c_str(), fsg) >= 0;
      fsg_model_free(fsg);
    }
  }
  jsgf_grammar_free(grammar);
  return set;
}

bool PocketSphinxDecoder::SetPhrases(std::span<const std::string> phrases) {
  if (!decoder_ || phrases.empty()) return false;
  if (!std::all_of(phrases.begin(), phrases.end(), IsPlainWords)) return false;
  AddMissingWords(phrases);
  std::string alternatives;
  for (const auto& phrase : phrases) alternatives += (alternatives.empty() ? "/1/ " : " | /1/ ") + phrase;
  const std::string grammar = "#JSGF V1.0;\ngrammar expected;\npublic <phrase> = " + alternatives + ";\n";
  // A search cannot be replaced while it is the current one, so each grammar gets a new name.
  const std::string name = "phrases" + std::to_string(++grammarGeneration_);
  if (!SetGrammar(name, grammar) || ps_set_search(decoder_, name.c_str()) < 0) {
    Log::Error("PocketSphinx: the grammar of the expected phrases was refused: " + alternatives);
    return false;
  }
  if (grammarGeneration_ > 1) ps_unset_search(decoder_, ("phrases" + std::to_string(grammarGeneration_ - 1)).c_str());
  return true;
}

bool PocketSphinxDecoder::SetKeyphrase(const std::string& phrase, double threshold) {
  if (!decoder_ || !IsPlainWords(phrase)) return false;
  // The spotting search reads its threshold from the configuration when it is made.
  cmd_ln_set_float_r(ps_get_config(decoder_), "-kws_threshold", threshold);
  const std::string name = "phrases" + std::to_string(++grammarGeneration_);
  if (ps_set_keyphrase(decoder_, name.c_str(), phrase.c_str()) < 0 || ps_set_search(decoder_, name.c_str()) < 0) {
    Log::Error("PocketSphinx: keyword spotting of '" + phrase + "' was refused");
    return false;
  }
  if (grammarGeneration_ > 1) ps_unset_search(decoder_, ("phrases" + std::to_string(grammarGeneration_ - 1)).c_str());
  return true;
}

void PocketSphinxDecoder::AddMissingWords(std::span<const std::string> phrases) {
  if (!dictionary_) return;
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& phrase : phrases)
    for (const auto& word : PhraseWords(phrase))
      if (!Knows(word) && std::none_of(missing.begin(), missing.end(), [&](const auto& m) { return m.first == word; }))
        if (auto phones = dictionary_->Phones(word)) missing.emplace_back(word, std::move(*phones));
  for (size_t i = 0; i < missing.size(); ++i)
    if (!AddWord(missing[i].first, missing[i].second, i + 1 == missing.size()))
      Log::Warning("PocketSphinx: the word '" + missing[i].first + "' (" + missing[i].second +
                   ") was refused by the search; expected phones of the en-us model");
}

void PocketSphinxDecoder::StartUtterance() {
  if (!decoder_ || inUtterance_) return;
  inUtterance_ = ps_start_utt(decoder_) >= 0;
  normalizationBefore_ = SavedNormalization();
}

PocketSphinxDecoder::NormalizationState PocketSphinxDecoder::SavedNormalization() const {
  NormalizationState state;
  const cmn_t* cmn = NormalizationOf(decoder_);
  if (!cmn) return state;
  std::copy_n(cmn->cmn_mean, kCepstra, state.mean.begin());
  std::copy_n(cmn->sum, kCepstra, state.sum.begin());
  state.frames = cmn->nframe;
  state.valid = true;
  return state;
}

void PocketSphinxDecoder::RestoreNormalization(const NormalizationState& state) {
  cmn_t* cmn = NormalizationOf(decoder_);
  if (!cmn || !state.valid) return;
  std::copy_n(state.mean.begin(), kCepstra, cmn->cmn_mean);
  std::copy_n(state.sum.begin(), kCepstra, cmn->sum);
  cmn->nframe = state.frames;
}

void PocketSphinxDecoder::Process(std::span<const std::int16_t> samples) {
  if (!inUtterance_ || samples.empty()) return;
  ps_process_raw(decoder_, samples.data(), samples.size(), FALSE, FALSE);
}

void PocketSphinxDecoder::AdoptNormalization(const PocketSphinxDecoder& other) {
  cmn_t* to = NormalizationOf(decoder_);
  cmn_t* from = NormalizationOf(other.decoder_);
  if (!to || !from) return;
  std::array<mfcc_t, kCepstra> mean{};
  cmn_live_get(from, mean.data());
  cmn_live_set(to, mean.data());
}

bool PocketSphinxDecoder::InSpeech() const { return inUtterance_ && ps_get_in_speech(decoder_) != 0; }

DecoderHypothesis PocketSphinxDecoder::Partial() const {
  if (!inUtterance_) return {};
  return Hypothesis();
}

DecoderHypothesis PocketSphinxDecoder::EndUtterance(bool withSegments) {
  if (!inUtterance_) return {};
  ps_end_utt(decoder_);
  inUtterance_ = false;
  DecoderHypothesis heard = Hypothesis();
  if (withSegments) heard.segments = Segments();
  // The engine updates its spectral mean from every utterance it ends. The detection takes the
  // first moments of a microphone's hiss for speech; learnt from that, the mean made the phrase
  // said next sound like other words ("i'm ready" as "on ruby"). Only speech may teach it.
  if (heard.text.empty()) RestoreNormalization(normalizationBefore_);
  return heard;
}

DecoderHypothesis PocketSphinxDecoder::Hypothesis() const {
  DecoderHypothesis result;
  result.text = JoinWords(ps_get_hyp(decoder_, &result.score));
  result.frames = ps_get_n_frames(decoder_);
  return result;
}

std::vector<DecoderSegment> PocketSphinxDecoder::Segments() const {
  std::vector<DecoderSegment> segments;
  for (ps_seg_t* seg = ps_seg_iter(decoder_); seg; seg = ps_seg_next(seg)) {
    DecoderSegment segment;
    segment.word = ps_seg_word(seg) ? ps_seg_word(seg) : "";
    ps_seg_frames(seg, &segment.firstFrame, &segment.lastFrame);
    std::int32_t language = 0, backoff = 0;
    ps_seg_prob(seg, &segment.acoustic, &language, &backoff);
    segments.push_back(std::move(segment));
  }
  return segments;
}

std::string NormalizedPhrase(const std::string& phrase) {
  std::string out;
  bool blank = false;
  for (unsigned char c : phrase) {
    if (std::isalnum(c) || c == '\'') {
      if (blank && !out.empty()) out += ' ';
      out += char(std::tolower(c));
      blank = false;
    } else {
      blank = true;
    }
  }
  return out;
}

std::vector<std::string> PhraseWords(const std::string& normalized) {
  std::istringstream in(normalized);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace platform::speech::detail
