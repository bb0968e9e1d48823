#pragma once
// The local recogniser without threads: 16 kHz samples in, interim and final transcripts out.
// Utterances are cut where the engine's voice-activity detection says speech ended. While
// phrases are expected, an utterance whose words are not one of them is searched again with a
// grammar of the phrases: the generic model often mishears a short command ("i am ready" as
// "are you ready"), while the grammar finds it. A grammar of phrases alone forces any speech onto
// some phrase, though ("i see" becomes "yes"), so what the language model heard stands in the
// grammar beside the phrases as their rival, held back by a fixed prior since the language model
// chose it for fitting the sound; and a phrase is taken only when the utterance is short enough
// to be it and the language model heard not many more phones in it than the phrase has.
// One thread drives it (the client's worker; benches and tests directly).
#include <cstdint>
#include <memory>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/speech/detail/PocketSphinxDecoder.h"

namespace platform::speech::detail {

class PocketSphinxDictionary;

// The limits were chosen with bench_voice_understanding over espeak-ng and flite voices, with
// digital silence and over hiss, one recogniser per voice: the frames and the rival are the
// loosest that turned none of its other sentences into a phrase.
/// Longest speech per phone, in 10 ms frames, of an utterance still taken for the phrase the
/// grammar chose.
inline constexpr double kMaxFramesPerPhone = 16.0;
/// Most phones the language model may have heard, per phone of the phrase the grammar chose,
/// for the utterance still to be taken for that phrase. The bench's phrases were heard as at
/// most 1.6 times their phones; sentences that passed the other limits, as 1.9 and 2.3 times.
inline constexpr double kMaxHeardPhonesPerPhone = 1.75;
/// Prior of the language model's words against each phrase in the phrase search, as a power of
/// ten: 10^-19 (at 10^-20 "not yet" heard as "yeah" became "yes").
inline constexpr int kRivalLog10Weight = -19;

/// One transcript the recogniser produced.
struct RecognizerResult {
  bool final = false;
  std::string transcript;
  bool expectedPhrase = false;  // final: the transcript is one of the expected phrases, confirmed
  DecoderHypothesis heard;         // final: what the language model heard
  DecoderHypothesis phraseSearch;  // final: what the second search chose (empty when not run)
};

/// How the recogniser is set up.
struct RecognizerOptions {
  std::string modelFolder;         // Debian's ".../model/en-us"
  std::string pronunciationsFile;  // words to add when the dictionary lacks them; empty = none
  int postSpeechFrames = 50;       // 10 ms frames of silence that end an utterance
  bool interimResults = true;
  double maxFramesPerPhone = kMaxFramesPerPhone;
  int rivalLog10Weight = kRivalLog10Weight;
  double maxHeardPhonesPerPhone = kMaxHeardPhonesPerPhone;
};

class PocketSphinxRecognizer {
 public:
  /// Loads the model(s); Ok() is false, with an error logged naming the missing path, when not.
  explicit PocketSphinxRecognizer(RecognizerOptions options);
  ~PocketSphinxRecognizer();
  PocketSphinxRecognizer(const PocketSphinxRecognizer&) = delete;
  PocketSphinxRecognizer& operator=(const PocketSphinxRecognizer&) = delete;

  /// True when the language model decoder loaded.
  bool Ok() const;
  /// Phrases listened for from the next utterance on (any case and punctuation; empty = none).
  /// A phrase without words (empty, or punctuation only) is left out. A word neither the
  /// dictionary nor the pronunciation list knows is listened for as its American spelling
  /// ("summarise" as "summarize") or, with a warning, as flite's letter-to-sound rules read it; a
  /// phrase with a word neither gives phones for (digits) is left out. Each warning names the
  /// phrase, once per phrase.
  void SetExpectedPhrases(const std::vector<std::string>& phrases);
  /// Decodes 16-bit 16 kHz mono samples and appends the results they completed to `out`.
  void Process(std::span<const std::int16_t> samples, std::vector<RecognizerResult>& out);
  /// Ends the utterance in progress (end of stream) and appends its final result, if any.
  void Finish(std::vector<RecognizerResult>& out);

 private:
  void AddPronunciations(PocketSphinxDecoder& decoder);
  void AddGuessedWords(PocketSphinxDecoder& decoder);
  bool HasPhones(const std::string& phrase, const std::string& normalized);
  void WarnOnce(const std::string& phrase, const std::string& message);
  void MakePhraseSearch();
  std::optional<std::string> Pronunciation(const std::string& word) const;
  int PhoneCount(const std::string& phrase) const;
  void BeginUtterance();
  void EndUtterance(std::vector<RecognizerResult>& out);
  void ProcessChunk(std::span<const std::int16_t> chunk, std::vector<RecognizerResult>& out);
  std::vector<std::string> KnownPhrases(const std::vector<std::string>& phrases);

  RecognizerOptions options_;
  std::unique_ptr<PocketSphinxDecoder> lm_;
  std::unique_ptr<PocketSphinxDecoder> grammar_;  // made when phrases are first expected
  bool grammarFailed_ = false;
  std::shared_ptr<const PocketSphinxDictionary> dictionary_;
  bool IsPhrase(const std::string& text) const;
  int SpeechFrames(int searchedFrames) const;
  bool FitsAPhrase(int searchedFrames, int heardPhones) const;
  DecoderHypothesis SearchPhrases(const std::string& heard, int heardPhones);
  DecoderHypothesis DecodeAgainWithTheVoiceLearnt();

  std::map<std::string, std::string> guessedWords_;  // word → phones, for words no list holds
  std::set<std::string> warnedPhrases_;
  std::vector<std::string> pendingPhrases_;
  std::vector<std::string> phrases_;         // of the current utterance
  int mostPhrasePhones_ = 0;                 // phones of the longest phrase of phrases_
  bool phrasesChanged_ = false;
  // Since shortly before speech began; kept only while the phrase search or the first
  // utterance's second decode can need it.
  std::vector<std::int16_t> utteranceAudio_;
  bool speechSeen_ = false;
  bool voiceLearnt_ = false;  // an utterance with words has taught the engine the spectral mean
  std::string lastInterim_;  // latest first-pass words of the utterance being heard
};

}  // namespace platform::speech::detail
