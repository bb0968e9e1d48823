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

// The limits were chosen with bench_voice_understanding over flite's and espeak-ng's voices,
// with digital silence and over hiss, one recogniser per voice: the loosest that turned none of
// its other sentences, short replies and near neighbours into a phrase.
/// Longest speech per phone, in 10 ms frames, of an utterance still taken for the phrase the
/// grammar chose.
inline constexpr double kMaxFramesPerPhone = 20.0;
/// Most phones the language model may have heard, per phone of the phrase the grammar chose,
/// for the utterance still to be taken for that phrase. The bench's phrases were heard as at
/// most 1.6 times their phones; sentences that passed the other limits, as 1.9 and 2.3 times.
inline constexpr double kMaxHeardPhonesPerPhone = 1.75;
/// Most phones, per phone of the phrase, that would have to change for the language model's
/// words to become the phrase ("better phrase" is 0.25 from "paraphrase", "i know the feeling"
/// 0.3 from "name the feeling", "thanks" 1.0 from "i'm ready").
inline constexpr double kMaxPhoneEditsPerPhone = 0.6;
/// How far, per phone of the phrase, its grammar score may fall below that of the language
/// model's words searched alone over the same audio (the engine's scaled log units).
inline constexpr double kScoreMarginPerPhone = 50.0;

/// How much better, per phone of the phrase, its grammar score must be than that of the language
/// model's words for the phrase to be taken though more phones than kMaxPhoneEditsPerPhone
/// separate the two: the bench's phrases that the language model misheard as other words fitted
/// 44 to 123 better ("pause" as "boys" or "because"), its neighbours at most 26 ("reflex").
inline constexpr double kClearScoreGapPerPhone = 40.0;
/// Most phone edits, per phone of the phrase, between it and the language model's words when
/// the phrase fits clearly better ("pause" is 1.33 from "wallace").
inline constexpr double kMaxPhoneEditsWhenClear = 1.4;
/// How far, per 10 ms frame, a phrase that fits clearly better may fit below the free phone loop
/// over its words' frames: the bench's phrases said were within 13, short replies forced onto a
/// phrase ("thanks" as "i'm ready") 34 and more.
inline constexpr double kMaxLoopGapPerFrame = 15.0;

// A one-word phrase has few phones, so its near neighbours are as few edits from it as the
// language model's mishearings of it: "her phrase" is 0.5 from "paraphrase" and fits it within
// 45 a phone either way. Chosen offline from the bench's --judge figures and then run, these
// pressed fewer buttons for other speech on both corpora in both conditions (flite 18 → 15 and
// 17 → 16, espeak-ng over hiss 6 → 2) and heard as many phrases or more (flite 204 and 204 → 205,
// espeak-ng 46 → 47 and 124 → 127).
/// kMaxPhoneEditsPerPhone for a phrase of one word.
inline constexpr double kMaxPhoneEditsOneWord = 0.4;
/// kClearScoreGapPerPhone for a phrase of one word: past kMaxPhoneEditsOneWord it must fit the
/// sound better than the language model's words ("pause" heard as "cause" fits 19 better).
inline constexpr double kClearScoreGapOneWord = 10.0;
/// kMaxLoopGapPerFrame for a phrase of one word.
inline constexpr double kMaxLoopGapOneWord = 20.0;

/// Silence, in 10 ms frames at the end of a block of audio, that ends an utterance the language
/// model already hears as an expected phrase: the next block is half a second away, and the
/// engine's own detection waits for half a second of silence.
inline constexpr int kEarlyEndFrames = 20;
/// A 10 ms frame counts as silence for that when it is this many decibels below the loudest of
/// its utterance: digital silence and a quiet microphone's hiss (40 dB down) are; a noisier room
/// never is, and then only the engine's detection ends utterances.
inline constexpr double kSilenceBelowPeakDecibels = 35.0;

/// How one utterance measured against the phrase the grammar chose for it, each figure per phone
/// of that phrase: what the limits of RecognizerOptions are compared with.
struct PhraseJudgement {
  std::string phrase;              // the grammar's choice; empty when the search did not run
  double framesPerPhone = 0.0;     // 10 ms frames of speech
  double heardPhonesPerPhone = 0.0;  // phones of the language model's words
  double phoneEditsPerPhone = 0.0;   // turning the language model's words into the phrase
  double scoreGapPerPhone = 0.0;   // the phrase's score minus that of the language model's words; 0 when not searched
  bool rivalSearched = false;      // the language model's words were searched alone for the score gap
  // Acoustic score of the phrase's words minus that of the free phone loop over the same frames,
  // per 10 ms frame: over all its words, and of its worst-fitting word. 0 when not searched.
  double loopGapPerFrame = 0.0;
  double worstWordLoopGapPerFrame = 0.0;
  bool loopSearched = false;
  // The strictest keyword-spotting threshold 1e-N at which spotting hears the phrase in the
  // utterance, as that N (kNotSpotted when not even at the loosest tried).
  int spottedAtExponent = 0;
  bool spotSearched = false;
  // What a grammar of a one-word phrase and the vocabulary's words one (two) phone edits from it
  // chose for the utterance; empty when the phrase won or there were no such words.
  std::string nearWordChosen1, nearWordChosen2;
  bool nearSearched = false;
};
/// PhraseJudgement::spottedAtExponent of a phrase spotting did not hear.
inline constexpr int kNotSpotted = 999;

/// One transcript the recogniser produced.
struct RecognizerResult {
  bool final = false;
  std::string transcript;
  bool expectedPhrase = false;  // final: the transcript is one of the expected phrases, confirmed
  DecoderHypothesis heard;         // final: what the language model heard
  DecoderHypothesis phraseSearch;  // final: what the second search chose (empty when not run)
  PhraseJudgement judgement;       // final: how the utterance measured against the grammar's choice
};

/// How the recogniser is set up.
struct RecognizerOptions {
  std::string modelFolder;         // Debian's ".../model/en-us"
  std::string pronunciationsFile;  // words to add when the dictionary lacks them; empty = none
  int postSpeechFrames = 50;       // 10 ms frames of silence that end an utterance
  bool interimResults = true;
  double maxFramesPerPhone = kMaxFramesPerPhone;
  double maxHeardPhonesPerPhone = kMaxHeardPhonesPerPhone;
  double maxPhoneEditsPerPhone = kMaxPhoneEditsPerPhone;
  double scoreMarginPerPhone = kScoreMarginPerPhone;
  double clearScoreGapPerPhone = kClearScoreGapPerPhone;
  double maxPhoneEditsWhenClear = kMaxPhoneEditsWhenClear;  // up to maxPhoneEditsPerPhone: no clear-fit rule
  double maxLoopGapPerFrame = kMaxLoopGapPerFrame;
  double maxPhoneEditsOneWord = kMaxPhoneEditsOneWord;
  double clearScoreGapOneWord = kClearScoreGapOneWord;
  double maxLoopGapOneWord = kMaxLoopGapOneWord;
  int earlyEndFrames = kEarlyEndFrames;  // 0: utterances end only where the engine's detection says
  // Every figure of the judgement is measured even once a limit has refused the phrase, and a
  // phrase's fit against the free phone loop besides (costs searches per utterance; benches use
  // it to choose limits offline).
  bool judgeFully = false;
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
  /// Decodes one block of 16-bit 16 kHz mono samples and appends the results it completed to
  /// `out`. At the end of the block, an utterance the language model hears as an expected phrase
  /// (and not the start of a longer one) ends once earlyEndFrames of silence end the block.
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
  std::vector<std::string> Phones(const std::string& text) const;
  DecoderHypothesis DecodeWithGrammar(bool withSegments = false);
  bool MakeDecoderOnce(std::unique_ptr<PocketSphinxDecoder>& decoder, bool& failed, PocketSphinxDecoder::Search search);
  bool MakePhoneLoop();
  void MeasureAgainstPhoneLoop(const DecoderHypothesis& phrase, PhraseJudgement& judgement);
  void JudgeHeardPhrase(const std::string& phrase, PhraseJudgement& judgement);
  bool MakeSpotter();
  bool Spotted(const std::string& phrase, double exponent);
  void MeasureSpotting(const std::string& phrase, PhraseJudgement& judgement);
  const std::vector<std::string>& NearWords(const std::string& phrase, int maxEdits);
  void MeasureNearWords(const std::string& phrase, PhraseJudgement& judgement);
  void BeginUtterance();
  void EndUtterance(std::vector<RecognizerResult>& out);
  void ProcessChunk(std::span<const std::int16_t> chunk, std::vector<RecognizerResult>& out);
  std::vector<std::string> KnownPhrases(const std::vector<std::string>& phrases);

  RecognizerOptions options_;
  std::unique_ptr<PocketSphinxDecoder> lm_;
  std::unique_ptr<PocketSphinxDecoder> grammar_;  // made when phrases are first expected
  std::unique_ptr<PocketSphinxDecoder> phoneLoop_;  // made when first needed
  std::unique_ptr<PocketSphinxDecoder> spotter_;    // made when first needed
  std::vector<std::pair<std::string, std::vector<std::string>>> vocabularyPhones_;  // made when first needed
  std::map<std::pair<std::string, int>, std::vector<std::string>> nearWords_;
  bool phoneLoopFailed_ = false;
  bool spotterFailed_ = false;
  bool grammarFailed_ = false;
  std::shared_ptr<const PocketSphinxDictionary> dictionary_;
  bool IsPhrase(const std::string& text) const;
  // The expected phrase `heard` is, contractions written out or not ("i am ready", "i'm ready"),
  // or with an ending the language model put on a word ("starts" for "start").
  std::optional<std::string> PhraseMeant(const std::string& heard) const;
  bool EndsEarly(const DecoderHypothesis& partial) const;
  bool StartsALongerPhrase(const std::string& phrase) const;
  void MeasureSilence(std::span<const std::int16_t> samples);
  int SpeechFrames(int searchedFrames) const;
  bool FitsAPhrase(int searchedFrames, int heardPhones) const;
  DecoderHypothesis SearchPhrases(const std::string& heard, int heardPhones, PhraseJudgement& judgement);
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
  int endSilenceFrames_ = 0;  // frames of silence searched after the speech of the utterance ending
  // Levels (mean square of 10 ms frames) of the audio since the utterance began, for ending early.
  double loudestFrame_ = 0.0;
  int trailingSilentFrames_ = 0;
  std::vector<std::int16_t> partialFrame_;  // samples of a 10 ms frame not yet complete
  std::string lastInterim_;  // latest first-pass words of the utterance being heard
};

}  // namespace platform::speech::detail
