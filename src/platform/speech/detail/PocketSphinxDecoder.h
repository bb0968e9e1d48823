#pragma once
// One PocketSphinx decoder over Debian's en-us acoustic model: either with the generic language
// model (any English sentence) or with a grammar of a few phrases. Not thread-safe: one thread
// drives it. The engine's own voice-activity detection tells where utterances start and end.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct ps_decoder_s;

namespace platform::speech::detail {

class PocketSphinxDictionary;

/// Where the model of the installed package lives.
struct PocketSphinxModelPaths {
  std::string acousticModel;  // folder
  std::string languageModel;  // .lm.bin file
  std::string dictionary;     // CMU dictionary file

  /// Debian's en-us model (`folder` = the package's model folder, ".../model/en-us").
  static PocketSphinxModelPaths InFolder(const std::string& folder);
  /// The first of the three paths that does not exist, or nullopt when all are there.
  std::optional<std::string> FirstMissing() const;
};

/// One word (or, in the phone loop, one phone) of a hypothesis, fillers and silences included.
struct DecoderSegment {
  std::string word;          // as the dictionary names it, "<sil>" and "[NOISE]" included
  int firstFrame = 0;        // first and last 10 ms frame, from the utterance's start
  int lastFrame = 0;
  std::int32_t acoustic = 0;  // acoustic score (log, base 1.0001) of its frames
};

/// What the decoder heard in one utterance.
struct DecoderHypothesis {
  std::string text;          // words separated by single blanks; fillers and silences left out
  std::int32_t score = 0;    // path score (log, base 1.0001), acoustic and language together
  int frames = 0;            // 10 ms frames searched
  std::vector<DecoderSegment> segments;  // filled only where asked for (EndUtterance)
};

/// Sample rate the decoder expects, in hertz.
inline constexpr int kDecoderRate = 16000;
/// 10 ms frames of audio the voice-activity detection keeps before speech ("-vad_prespeech").
inline constexpr int kPreSpeechFrames = 20;

class PocketSphinxDecoder {
 public:
  /// Cepstral coefficients per frame of the en-us model.
  static constexpr size_t kCepstra = 13;
  /// What the decoder searches for: any English sentence, a few phrases, or any sequence of
  /// phones.
  enum class Search { LanguageModel, Grammar, PhoneLoop };

  /// Loads the model; Ok() is false (with an error logged naming the path) when it cannot.
  /// `postSpeechFrames`: 10 ms frames of silence that end an utterance.
  PocketSphinxDecoder(const PocketSphinxModelPaths& paths, Search search, int postSpeechFrames);
  ~PocketSphinxDecoder();
  PocketSphinxDecoder(const PocketSphinxDecoder&) = delete;
  PocketSphinxDecoder& operator=(const PocketSphinxDecoder&) = delete;

  /// True when the model loaded.
  bool Ok() const { return decoder_ != nullptr; }
  /// True when the dictionary knows `word` (lower case).
  bool Knows(const std::string& word) const;
  /// Phones of the first pronunciation of `word` (lower case) in this decoder's dictionary.
  std::optional<std::string> Phones(const std::string& word) const;
  /// Number of phones of `text` (known lower-case words) in the dictionary's first pronunciations.
  int PhoneCount(const std::string& text) const;
  /// Adds `word` with its `phones` (CMU notation) to the dictionary and, for the language model,
  /// to the model; `update` rebuilds the search (pass true on the last word of a batch).
  bool AddWord(const std::string& word, const std::string& phones, bool update);
  /// Replaces the grammar by one alternative per phrase (lower-case words; those beyond the
  /// vocabulary are added from the model's dictionary). False when a phrase is not plain
  /// lower-case words, or, with an error logged, when the decoder rejects the grammar. Takes
  /// effect at the next utterance.
  bool SetPhrases(std::span<const std::string> phrases);
  /// Replaces the search by keyword spotting of `phrase` (known lower-case words): it is heard
  /// where its score beats that of a free phone loop by `threshold` (a ratio of probabilities,
  /// such as 1e-20). False, with an error logged, when the decoder refuses it.
  bool SetKeyphrase(const std::string& phrase, double threshold);
  /// Adds the words of `phrases` beyond this decoder's dictionary from the model's full
  /// dictionary (a warning names any the search refuses). Never during an utterance: the engine
  /// rebuilds its search for them.
  void AddMissingWords(std::span<const std::string> phrases);

  /// Begins an utterance.
  void StartUtterance();
  /// Decodes 16-bit 16 kHz mono samples.
  void Process(std::span<const std::int16_t> samples);
  /// Takes over the running spectral mean `other` has learnt of the voice and the microphone, so
  /// that a decoder searching only some utterances hears them as the one that hears them all.
  void AdoptNormalization(const PocketSphinxDecoder& other);
  /// True when the last samples processed were speech (by the engine's own detection).
  bool InSpeech() const;
  /// The best hypothesis so far in the current utterance (interim).
  DecoderHypothesis Partial() const;
  /// Ends the utterance and returns what was heard (empty text when nothing was; the spectral
  /// mean is then left as it was before the utterance); `withSegments` also lists its words
  /// with their frames and acoustic scores.
  DecoderHypothesis EndUtterance(bool withSegments = false);
  /// True between StartUtterance and EndUtterance.
  bool InUtterance() const { return inUtterance_; }

 private:
  // Adds the search `name` for the JSGF text `jsgf`; false when it does not parse or build.
  bool SetGrammar(const std::string& name, const std::string& jsgf);

  // What the engine has learnt of the spectral mean it subtracts from every frame: the mean and
  // the running sum and count of frames it is updated from.
  struct NormalizationState {
    std::array<float, kCepstra> mean{};
    std::array<float, kCepstra> sum{};
    int frames = 0;
    bool valid = false;
  };
  DecoderHypothesis Hypothesis() const;
  std::vector<DecoderSegment> Segments() const;
  NormalizationState SavedNormalization() const;
  void RestoreNormalization(const NormalizationState& state);

  std::shared_ptr<const PocketSphinxDictionary> dictionary_;

  ps_decoder_s* decoder_ = nullptr;
  Search search_ = Search::LanguageModel;
  bool inUtterance_ = false;
  int grammarGeneration_ = 0;
  NormalizationState normalizationBefore_;  // as the current utterance began
};

/// Switches the engine's own log off for the whole process (our messages say what went wrong).
void SilenceEngineLog();

/// `phrase` lower-cased, punctuation other than apostrophes dropped, blanks collapsed.
std::string NormalizedPhrase(const std::string& phrase);
/// The words of a normalized phrase.
std::vector<std::string> PhraseWords(const std::string& normalized);

}  // namespace platform::speech::detail
