#include "platform/speech/detail/PocketSphinxRecognizer.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string_view>
#include <utility>

#include "platform/log/Log.h"
#include "platform/speech/EditDistance.h"
#include "platform/speech/detail/PocketSphinxDictionary.h"
#include "platform/speech/detail/PocketSphinxPronunciations.h"
#include "platform/speech/detail/PronunciationGuess.h"

namespace platform::speech::detail {
namespace {

// Samples handed to the decoders at a time: the voice-activity state is read after each, so an
// utterance that ends and another that starts within one audio block are still told apart.
constexpr size_t kChunkSamples = 800;  // 50 ms
// Audio kept from before the voice-activity detection noticed speech (it starts late).
constexpr size_t kLeadSamples = kDecoderRate;  // 1 s

// Contractions and their long forms, as the dictionary spells them: "i am ready" is the phrase
// "i'm ready" said in full.
constexpr std::pair<std::string_view, std::string_view> kContractions[] = {
    {"i'm", "i am"},         {"you're", "you are"},     {"we're", "we are"},     {"they're", "they are"},
    {"it's", "it is"},       {"that's", "that is"},     {"what's", "what is"},   {"there's", "there is"},
    {"let's", "let us"},     {"i've", "i have"},        {"you've", "you have"},  {"we've", "we have"},
    {"i'll", "i will"},      {"you'll", "you will"},    {"we'll", "we will"},    {"i'd", "i would"},
    {"don't", "do not"},     {"doesn't", "does not"},   {"didn't", "did not"},   {"isn't", "is not"},
    {"aren't", "are not"},   {"wasn't", "was not"},     {"can't", "can not"},    {"cannot", "can not"},
    {"won't", "will not"},   {"wouldn't", "would not"}, {"couldn't", "could not"}, {"shouldn't", "should not"},
    {"haven't", "have not"}, {"hasn't", "has not"},
};

// `text` (normalized words) with every contraction written out.
std::string WithoutContractions(const std::string& text) {
  std::string out;
  for (const auto& word : PhraseWords(text)) {
    const auto* found = std::find_if(std::begin(kContractions), std::end(kContractions),
                                     [&](const auto& c) { return c.first == word; });
    out += (out.empty() ? "" : " ") + (found != std::end(kContractions) ? std::string(found->second) : word);
  }
  return out;
}

// Endings the language model puts on a word of a short command ("starts" for "start",
// "continued" for "continue"): its counts favour the inflected forms. Words shorter than this
// take none, since their inflected forms are other words ("no" and "nod").
constexpr std::string_view kEndings[] = {"s", "es", "d", "ed"};
constexpr size_t kShortestInflectedWord = 4;

bool SameOrInflected(const std::string& heard, const std::string& word) {
  if (heard == word) return true;
  if (word.size() < kShortestInflectedWord || !heard.starts_with(word)) return false;
  const std::string_view ending = std::string_view(heard).substr(word.size());
  return std::find(std::begin(kEndings), std::end(kEndings), ending) != std::end(kEndings);
}

// True when `heard` is `phrase` word for word, or with an ending on some of its words (both
// with contractions written out).
bool SaysThePhrase(const std::string& heard, const std::string& phrase) {
  const auto heardWords = PhraseWords(heard);
  const auto phraseWords = PhraseWords(phrase);
  return heardWords.size() == phraseWords.size() &&
         std::equal(heardWords.begin(), heardWords.end(), phraseWords.begin(), SameOrInflected);
}

}  // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(RecognizerOptions options)
    : options_(std::move(options)), endSilenceFrames_(options_.postSpeechFrames) {
  const auto paths = PocketSphinxModelPaths::InFolder(options_.modelFolder);
  lm_ = std::make_unique<PocketSphinxDecoder>(paths, PocketSphinxDecoder::Search::LanguageModel,
                                              options_.postSpeechFrames);
  if (!lm_->Ok()) return;
  dictionary_ = PocketSphinxDictionary::Of(paths);
  AddPronunciations(*lm_);
  BeginUtterance();
}

// The phrase search is made when phrases are first expected: a stream that never expects any
// does not pay for it.
void PocketSphinxRecognizer::MakePhraseSearch() {
  const bool made = !grammar_ && !grammarFailed_;
  if (MakeDecoderOnce(grammar_, grammarFailed_, PocketSphinxDecoder::Search::Grammar) && made)
    AddPronunciations(*grammar_);
}

// A decoder made on first need; one that could not be made (its error logged) is not tried again.
bool PocketSphinxRecognizer::MakeDecoderOnce(std::unique_ptr<PocketSphinxDecoder>& decoder, bool& failed,
                                             PocketSphinxDecoder::Search search) {
  if (decoder || failed) return decoder != nullptr;
  decoder = std::make_unique<PocketSphinxDecoder>(PocketSphinxModelPaths::InFolder(options_.modelFolder), search,
                                                  options_.postSpeechFrames);
  if (decoder->Ok()) return true;
  decoder.reset();
  failed = true;
  return false;
}

PocketSphinxRecognizer::~PocketSphinxRecognizer() = default;

bool PocketSphinxRecognizer::Ok() const { return lm_ && lm_->Ok(); }

void PocketSphinxRecognizer::AddPronunciations(PocketSphinxDecoder& decoder) {
  if (options_.pronunciationsFile.empty()) return;
  const auto words = LoadPronunciations(options_.pronunciationsFile);
  if (!words) return;
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& [word, phones] : *words)
    if (!decoder.Knows(word)) missing.emplace_back(word, phones);
  for (size_t i = 0; i < missing.size(); ++i) {
    const auto& [word, phones] = missing[i];
    if (!decoder.AddWord(word, phones, i + 1 == missing.size()))
      Log::Error("PocketSphinx: " + options_.pronunciationsFile + ": the phones of '" + word + "' (" + phones +
                 ") were refused; expected phones of the en-us model");
  }
}

void PocketSphinxRecognizer::WarnOnce(const std::string& phrase, const std::string& message) {
  if (warnedPhrases_.insert(phrase).second) Log::Warning("PocketSphinx: the expected phrase '" + phrase + "' " + message);
}

// Finds phones for every word of the phrase that no list holds; false when a word has none.
bool PocketSphinxRecognizer::HasPhones(const std::string& phrase, const std::string& normalized) {
  const std::string list = options_.pronunciationsFile.empty() ? std::string("a pronunciation list") : options_.pronunciationsFile;
  for (const auto& word : PhraseWords(normalized)) {
    if (Pronunciation(word)) continue;
    const auto guess = GuessPronunciation(word, [&](const std::string& w) { return Pronunciation(w); });
    if (!guess) {
      WarnOnce(phrase, "cannot be listened for: no phones are known for its word '" + word + "' (add them to " + list + ")");
      return false;
    }
    guessedWords_[word] = guess->phones;
    if (guess->source == GuessSource::LetterToSound)
      WarnOnce(phrase, "has the word '" + word + "', which is in neither the dictionary nor " + list +
                           "; it is listened for as flite's letter-to-sound rules read it, " + guess->phones +
                           " (add it to " + list + " to set its phones)");
  }
  return true;
}

std::vector<std::string> PocketSphinxRecognizer::KnownPhrases(const std::vector<std::string>& phrases) {
  std::vector<std::string> known;
  for (const auto& phrase : phrases) {
    const std::string normalized = NormalizedPhrase(phrase);
    if (normalized.empty()) {
      WarnOnce(phrase, std::string("has no words (") + (phrase.empty() ? "it is empty" : "only punctuation") +
                           "); it is not listened for");
      continue;
    }
    if (!HasPhones(phrase, normalized)) continue;
    if (std::find(known.begin(), known.end(), normalized) == known.end()) known.push_back(normalized);
  }
  return known;
}

void PocketSphinxRecognizer::SetExpectedPhrases(const std::vector<std::string>& phrases) {
  if (!Ok()) return;
  pendingPhrases_ = KnownPhrases(phrases);
  phrasesChanged_ = true;
  if (speechSeen_) return;  // applied when the utterance being heard ends
  // No speech yet in the open utterance: it is begun again with the phrases' words in the search.
  lm_->EndUtterance();
  BeginUtterance();
}

std::optional<std::string> PocketSphinxRecognizer::Pronunciation(const std::string& word) const {
  if (auto phones = lm_->Phones(word)) return phones;  // the vocabulary and the pronunciation list
  if (auto phones = dictionary_ ? dictionary_->Phones(word) : std::nullopt) return phones;
  if (const auto guessed = guessedWords_.find(word); guessed != guessedWords_.end()) return guessed->second;
  return std::nullopt;
}

// Words whose phones were guessed are added like the pronunciation list's, between utterances.
void PocketSphinxRecognizer::AddGuessedWords(PocketSphinxDecoder& decoder) {
  std::vector<std::pair<std::string, std::string>> missing;
  for (const auto& [word, phones] : guessedWords_)
    if (!decoder.Knows(word)) missing.emplace_back(word, phones);
  for (size_t i = 0; i < missing.size(); ++i)
    if (!decoder.AddWord(missing[i].first, missing[i].second, i + 1 == missing.size()))
      Log::Warning("PocketSphinx: the phones guessed for '" + missing[i].first + "' (" + missing[i].second +
                   ") were refused by the search; the phrases with it cannot be heard");
}

int PocketSphinxRecognizer::PhoneCount(const std::string& phrase) const { return int(Phones(phrase).size()); }

void PocketSphinxRecognizer::BeginUtterance() {
  if (phrasesChanged_) {
    phrasesChanged_ = false;
    phrases_ = pendingPhrases_;
    mostPhrasePhones_ = 0;
    for (const auto& phrase : phrases_) mostPhrasePhones_ = std::max(mostPhrasePhones_, PhoneCount(phrase));
    AddGuessedWords(*lm_);
    lm_->AddMissingWords(phrases_);  // so that the language model can hear the phrases too
    if (!phrases_.empty()) MakePhraseSearch();
    if (grammar_) AddGuessedWords(*grammar_);
  }
  utteranceAudio_.clear();
  loudestFrame_ = 0.0;
  trailingSilentFrames_ = 0;
  lm_->StartUtterance();
}

void PocketSphinxRecognizer::Process(std::span<const std::int16_t> samples, std::vector<RecognizerResult>& out) {
  if (!Ok()) return;
  for (size_t at = 0; at < samples.size(); at += kChunkSamples)
    ProcessChunk(samples.subspan(at, std::min(kChunkSamples, samples.size() - at)), out);
  if (!speechSeen_) return;
  const DecoderHypothesis partial = lm_->Partial();
  if (EndsEarly(partial)) {
    endSilenceFrames_ = trailingSilentFrames_;
    EndUtterance(out);
    return;
  }
  if (partial.text.empty() || partial.text == lastInterim_) return;
  lastInterim_ = partial.text;
  if (options_.interimResults) out.push_back({false, partial.text, false, {}, {}, {}});
}

void PocketSphinxRecognizer::ProcessChunk(std::span<const std::int16_t> chunk, std::vector<RecognizerResult>& out) {
  lm_->Process(chunk);
  if (options_.earlyEndFrames > 0 && !phrases_.empty()) MeasureSilence(chunk);
  if (grammar_ || !voiceLearnt_) {
    utteranceAudio_.insert(utteranceAudio_.end(), chunk.begin(), chunk.end());
    if (!speechSeen_ && utteranceAudio_.size() > kLeadSamples)
      utteranceAudio_.erase(utteranceAudio_.begin(), utteranceAudio_.end() - kLeadSamples);
  }
  if (lm_->InSpeech()) {
    speechSeen_ = true;
  } else if (speechSeen_) {
    EndUtterance(out);
  }
}

void PocketSphinxRecognizer::Finish(std::vector<RecognizerResult>& out) {
  if (Ok() && speechSeen_) EndUtterance(out);
}

bool PocketSphinxRecognizer::IsPhrase(const std::string& text) const {
  return std::find(phrases_.begin(), phrases_.end(), text) != phrases_.end();
}

std::optional<std::string> PocketSphinxRecognizer::PhraseMeant(const std::string& heard) const {
  if (heard.empty()) return std::nullopt;
  const std::string meant = WithoutContractions(heard);
  const auto found = std::find_if(phrases_.begin(), phrases_.end(),
                                  [&](const std::string& p) { return SaysThePhrase(meant, WithoutContractions(p)); });
  if (found == phrases_.end()) return std::nullopt;
  return *found;
}

bool PocketSphinxRecognizer::StartsALongerPhrase(const std::string& phrase) const {
  return std::any_of(phrases_.begin(), phrases_.end(), [&](const std::string& p) {
    return p.size() > phrase.size() && p.starts_with(phrase + ' ');
  });
}

// Waiting for the engine's half second of silence, and then for the block that completes it,
// is most of the delay before a phrase's event. A phrase the language model already hears needs
// neither, unless the speaker may be going on to a longer phrase that starts with it. (Running
// the phrase search at such a block end too took the first sentence of a two-sentence option
// for the option, when a block ended in the pause at its full stop.)
bool PocketSphinxRecognizer::EndsEarly(const DecoderHypothesis& partial) const {
  if (options_.earlyEndFrames <= 0 || phrases_.empty() || trailingSilentFrames_ < options_.earlyEndFrames) return false;
  const auto meant = PhraseMeant(partial.text);
  return meant && !StartsALongerPhrase(*meant);
}

// Counts the 10 ms frames of silence that end the audio so far, relative to the loudest frame
// of the utterance: the engine's own detection says only whether it still waits.
void PocketSphinxRecognizer::MeasureSilence(std::span<const std::int16_t> samples) {
  constexpr size_t kFrame = kDecoderRate / 100;
  const double belowPeak = std::pow(10.0, -kSilenceBelowPeakDecibels / 10.0);
  for (std::int16_t sample : samples) {
    partialFrame_.push_back(sample);
    if (partialFrame_.size() < kFrame) continue;
    double level = 0.0;
    for (std::int16_t v : partialFrame_) level += double(v) * double(v);
    level /= double(kFrame);
    partialFrame_.clear();
    loudestFrame_ = std::max(loudestFrame_, level);
    trailingSilentFrames_ = level < loudestFrame_ * belowPeak ? trailingSilentFrames_ + 1 : 0;
  }
}

int PocketSphinxRecognizer::SpeechFrames(int searchedFrames) const {
  // The frames searched include the silence kept around speech by the voice-activity detection.
  return searchedFrames - kPreSpeechFrames - endSilenceFrames_;
}

// Cheap test before the grammar search: other talk lasts longer than any phrase takes to say,
// and the language model hears more sounds in it, even where it gets the words wrong.
bool PocketSphinxRecognizer::FitsAPhrase(int searchedFrames, int heardPhones) const {
  const int most = std::max(mostPhrasePhones_, 1);
  return SpeechFrames(searchedFrames) <= options_.maxFramesPerPhone * most &&
         heardPhones <= options_.maxHeardPhonesPerPhone * most;
}

std::vector<std::string> PocketSphinxRecognizer::Phones(const std::string& text) const {
  std::vector<std::string> phones;
  for (const auto& word : PhraseWords(text))
    for (auto& phone : PhraseWords(Pronunciation(word).value_or(""))) phones.push_back(std::move(phone));
  return phones;
}

// The phrase the utterance fits best, when it fits the sound nearly as well as what the language
// model heard and sounds like it; or nothing (also when the utterance is too long to be the
// phrase). Both are searched alone over the same audio, so that neither's score depends on the
// other's words being in the grammar. Words the language model picked for a long sentence over
// hiss can fit the sound worse than a phrase ("let us talk about the schedule tomorrow" and "ask
// open questions"); their phones still outnumber the phrase's. A phrase that fits the sound
// clearly better than the language model's words, and nearly as well as any phones could, is
// taken even where those words sound further from it: the language model then misheard it
// ("pause" as "because" or "boys").
DecoderHypothesis PocketSphinxRecognizer::SearchPhrases(const std::string& heard, int heardPhones,
                                                         PhraseJudgement& judgement) {
  if (!grammar_->SetPhrases(phrases_)) return {};
  DecoderHypothesis phrase = DecodeWithGrammar(true);
  if (!IsPhrase(phrase.text)) return {};
  if (options_.judgeFully && FitsAPhrase(phrase.frames, heardPhones)) {
    MeasureAgainstPhoneLoop(phrase, judgement);
    MeasureSpotting(phrase.text, judgement);
    MeasureNearWords(phrase.text, judgement);
  }
  const auto phrasePhones = Phones(phrase.text);
  const double phones = std::max(double(phrasePhones.size()), 1.0);
  judgement.phrase = phrase.text;
  judgement.heardPhonesPerPhone = heardPhones / phones;
  judgement.framesPerPhone = SpeechFrames(phrase.frames) / phones;
  judgement.phoneEditsPerPhone = EditDistance(Phones(heard), phrasePhones) / phones;
  const bool fitsInLength = judgement.heardPhonesPerPhone <= options_.maxHeardPhonesPerPhone &&
                            judgement.framesPerPhone <= options_.maxFramesPerPhone;
  const bool oneWord = PhraseWords(phrase.text).size() == 1;
  const double maxEdits = oneWord ? options_.maxPhoneEditsOneWord : options_.maxPhoneEditsPerPhone;
  const double clearGap = oneWord ? options_.clearScoreGapOneWord : options_.clearScoreGapPerPhone;
  const double maxLoopGap = oneWord ? options_.maxLoopGapOneWord : options_.maxLoopGapPerFrame;
  const bool soundsAlike = judgement.phoneEditsPerPhone <= maxEdits;
  const bool mayFitClearly = judgement.phoneEditsPerPhone <= options_.maxPhoneEditsWhenClear;
  if (!(fitsInLength && (soundsAlike || mayFitClearly)) && !options_.judgeFully) return {};
  if (!grammar_->SetPhrases(std::span(&heard, 1))) return {};
  const DecoderHypothesis rival = DecodeWithGrammar();
  judgement.rivalSearched = !rival.text.empty();
  if (judgement.rivalSearched) judgement.scoreGapPerPhone = (phrase.score - rival.score) / phones;
  if (!fitsInLength || judgement.scoreGapPerPhone < -options_.scoreMarginPerPhone) return {};
  if (soundsAlike) return phrase;
  if (!mayFitClearly || !judgement.rivalSearched || judgement.scoreGapPerPhone < clearGap) return {};
  if (!judgement.loopSearched) MeasureAgainstPhoneLoop(phrase, judgement);
  if (!judgement.loopSearched || judgement.loopGapPerFrame < -maxLoopGap) return {};
  return phrase;
}

DecoderHypothesis PocketSphinxRecognizer::DecodeWithGrammar(bool withSegments) {
  grammar_->StartUtterance();
  grammar_->AdoptNormalization(*lm_);
  grammar_->Process(utteranceAudio_);
  return grammar_->EndUtterance(withSegments);
}

// The phone loop is made the first time a phrase is measured against it: few utterances need it,
// and a recogniser that never does is left as it was (the engine's results moved slightly once
// another decoder existed beside the language model's).
bool PocketSphinxRecognizer::MakePhoneLoop() {
  return MakeDecoderOnce(phoneLoop_, phoneLoopFailed_, PocketSphinxDecoder::Search::PhoneLoop);
}

// The standard confidence of a word spotted in speech: how much worse its acoustic score is than
// that of the best sequence of any phones over the same frames. A phrase the speaker said fits
// about as well as the free phone loop; a neighbour forced onto it fits worse where it differs.
void PocketSphinxRecognizer::MeasureAgainstPhoneLoop(const DecoderHypothesis& phrase, PhraseJudgement& judgement) {
  if (!MakePhoneLoop()) return;
  phoneLoop_->StartUtterance();
  phoneLoop_->AdoptNormalization(*lm_);
  phoneLoop_->Process(utteranceAudio_);
  const DecoderHypothesis loop = phoneLoop_->EndUtterance(true);
  const auto loopScoreOver = [&](int first, int last) {
    double score = 0.0;
    for (const auto& phone : loop.segments) {
      const int overlap = std::min(last, phone.lastFrame) - std::max(first, phone.firstFrame) + 1;
      if (overlap > 0) score += double(phone.acoustic) * overlap / (phone.lastFrame - phone.firstFrame + 1);
    }
    return score;
  };
  double gap = 0.0;
  int frames = 0;
  double worst = 0.0;
  bool any = false;
  for (const auto& word : phrase.segments) {
    if (word.word.empty() || word.word[0] == '<' || word.word[0] == '[') continue;
    const int length = word.lastFrame - word.firstFrame + 1;
    if (length <= 0) continue;
    const double wordGap = double(word.acoustic) - loopScoreOver(word.firstFrame, word.lastFrame);
    gap += wordGap;
    frames += length;
    worst = any ? std::min(worst, wordGap / length) : wordGap / length;
    any = true;
  }
  if (!any) return;
  judgement.loopSearched = true;
  judgement.loopGapPerFrame = gap / frames;
  judgement.worstWordLoopGapPerFrame = worst;
}

// Made the first time a phrase needs spotting, like the phone loop.
bool PocketSphinxRecognizer::MakeSpotter() {
  return MakeDecoderOnce(spotter_, spotterFailed_, PocketSphinxDecoder::Search::Grammar);
}

bool PocketSphinxRecognizer::Spotted(const std::string& phrase, double exponent) {
  if (!MakeSpotter()) return false;
  spotter_->AddMissingWords(std::span(&phrase, 1));
  AddGuessedWords(*spotter_);
  if (!spotter_->SetKeyphrase(phrase, std::pow(10.0, -exponent))) return false;
  spotter_->StartUtterance();
  spotter_->AdoptNormalization(*lm_);
  spotter_->Process(utteranceAudio_);
  const auto words = PhraseWords(spotter_->EndUtterance().text);
  const auto said = PhraseWords(phrase);
  return std::search(words.begin(), words.end(), said.begin(), said.end()) != words.end();
}

// Keyword spotting's verdict on the phrase, as the strictest threshold at which it hears it.
void PocketSphinxRecognizer::MeasureSpotting(const std::string& phrase, PhraseJudgement& judgement) {
  if (!MakeSpotter()) return;
  constexpr int kLoosest = 150, kStrictest = -50;
  judgement.spotSearched = true;
  judgement.spottedAtExponent = kNotSpotted;
  if (!Spotted(phrase, kLoosest)) return;
  int strict = kStrictest, loose = kLoosest;  // not known at strict unless tried; heard at loose
  if (Spotted(phrase, strict)) loose = strict;
  while (loose - strict > 1) {
    const int middle = (strict + loose) / 2;
    (Spotted(phrase, middle) ? loose : strict) = middle;
  }
  judgement.spottedAtExponent = loose;
}

const std::vector<std::string>& PocketSphinxRecognizer::NearWords(const std::string& phrase, int maxEdits) {
  const auto key = std::make_pair(phrase, maxEdits);
  if (const auto found = nearWords_.find(key); found != nearWords_.end()) return found->second;
  if (vocabularyPhones_.empty() && dictionary_) {
    std::istringstream lines(dictionary_->VocabularyText());
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::string word;
      in >> word;
      if (word.empty() || word.back() == ')') continue;
      std::vector<std::string> phones;
      for (std::string phone; in >> phone;) phones.push_back(phone);
      vocabularyPhones_.emplace_back(word, std::move(phones));
    }
  }
  const auto phrasePhones = Phones(phrase);
  std::vector<std::string> near;
  for (const auto& [word, phones] : vocabularyPhones_) {
    if (phones == phrasePhones || SameOrInflected(word, phrase)) continue;
    if (!std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::islower(c) || c == '\''; })) continue;
    if (EditDistance(phones, phrasePhones) <= maxEdits) near.push_back(word);
  }
  return nearWords_[key] = near;
}

// Which word the sound fits best among a one-word phrase and the words that sound nearly like it.
void PocketSphinxRecognizer::MeasureNearWords(const std::string& phrase, PhraseJudgement& judgement) {
  if (PhraseWords(phrase).size() != 1 || !grammar_) return;
  judgement.nearSearched = true;
  for (int edits : {1, 2}) {
    std::vector<std::string> alternatives = NearWords(phrase, edits);
    if (alternatives.empty()) continue;
    alternatives.push_back(phrase);
    if (!grammar_->SetPhrases(alternatives)) continue;
    const std::string chosen = DecodeWithGrammar().text;
    (edits == 1 ? judgement.nearWordChosen1 : judgement.nearWordChosen2) = chosen == phrase ? "" : chosen;
  }
}

// A phrase the language model heard by itself is measured against the phone loop too, aligned
// by a grammar of that phrase alone.
void PocketSphinxRecognizer::JudgeHeardPhrase(const std::string& phrase, PhraseJudgement& judgement) {
  if (!grammar_ || !grammar_->SetPhrases(std::span(&phrase, 1))) return;
  const DecoderHypothesis aligned = DecodeWithGrammar(true);
  if (aligned.text != phrase) return;
  judgement.phrase = phrase;
  MeasureAgainstPhoneLoop(aligned, judgement);
  MeasureSpotting(phrase, judgement);
  MeasureNearWords(phrase, judgement);
}

// The first utterance was heard with the model's own starting spectral mean, far from most
// voices and microphones; the engine has just learnt theirs from it, so it is heard once more.
DecoderHypothesis PocketSphinxRecognizer::DecodeAgainWithTheVoiceLearnt() {
  voiceLearnt_ = true;
  lm_->StartUtterance();
  lm_->Process(utteranceAudio_);
  return lm_->EndUtterance();
}

void PocketSphinxRecognizer::EndUtterance(std::vector<RecognizerResult>& out) {
  RecognizerResult result{true, {}, false, lm_->EndUtterance(), {}, {}};
  if (!voiceLearnt_ && !result.heard.text.empty()) result.heard = DecodeAgainWithTheVoiceLearnt();
  // The final pass can drop every word of a short utterance that the first pass heard.
  if (result.heard.text.empty()) result.heard.text = lastInterim_;
  const std::string& heard = result.heard.text;
  const auto meant = PhraseMeant(heard);
  if (grammar_ && !phrases_.empty() && !heard.empty() && !meant) {
    const int heardPhones = PhoneCount(heard);
    if (options_.judgeFully || FitsAPhrase(result.heard.frames, heardPhones))
      result.phraseSearch = SearchPhrases(heard, heardPhones, result.judgement);
  }
  if (meant && options_.judgeFully) JudgeHeardPhrase(*meant, result.judgement);
  result.expectedPhrase = meant || IsPhrase(result.phraseSearch.text);
  result.transcript = IsPhrase(result.phraseSearch.text) ? result.phraseSearch.text : meant.value_or(heard);
  speechSeen_ = false;
  lastInterim_.clear();
  endSilenceFrames_ = options_.postSpeechFrames;
  BeginUtterance();
  if (!result.transcript.empty()) out.push_back(std::move(result));
}
}  // namespace platform::speech::detail
