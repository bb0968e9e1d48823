// The recogniser's limits on taking an utterance for an expected phrase, each shown alone: the
// other limits are loosened so far that without the one under test the phrase would be taken.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/log/Log.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"

namespace {

using namespace platform::speech;
using namespace platform::speech::detail;

// `text` spoken by `voice` at 16 kHz, with 0.3 s of silence before and `after` seconds after.
std::vector<int16_t> Spoken(const std::string& text, const std::string& voice = "en-us", int wordsPerMinute = 160,
                            double after = 1.0) {
  SpeechSynthesizer synthesizer;
  auto clip = synthesizer.Synthesize(text, voice, wordsPerMinute);
  if (!clip) return {};
  auto at16k = SpeechSynthesizer::Resample(*clip, kDecoderRate);
  std::vector<float> samples(size_t(0.3 * kDecoderRate), 0.0f);
  samples.insert(samples.end(), at16k->Samples().begin(), at16k->Samples().end());
  samples.resize(samples.size() + size_t(after * kDecoderRate), 0.0f);
  std::vector<int16_t> pcm;
  platform::AppendInt16(samples, pcm);
  return pcm;
}

RecognizerOptions WithModel(RecognizerOptions options) {
  options.modelFolder = PocketSphinxClient::DefaultModelFolder();
  options.pronunciationsFile = VELMORA_SOURCE_DIR "/content/speech/pronunciations.txt";
  options.interimResults = false;
  return options;
}

// Every final transcript `recognizer` reports for `pcm`.
std::vector<std::string> Finals(PocketSphinxRecognizer& recognizer, const std::vector<int16_t>& pcm) {
  std::vector<RecognizerResult> results;
  recognizer.Process(pcm, results);
  recognizer.Finish(results);
  std::vector<std::string> finals;
  for (const auto& result : results) finals.push_back(result.transcript);
  return finals;
}

// Every final transcript of `pcm` heard while `phrases` are expected.
std::vector<std::string> Finals(RecognizerOptions options, const std::vector<std::string>& phrases,
                                const std::vector<int16_t>& pcm) {
  PocketSphinxRecognizer recognizer(WithModel(options));
  EXPECT_TRUE(recognizer.Ok());
  recognizer.SetExpectedPhrases(phrases);
  return Finals(recognizer, pcm);
}

TEST(PocketSphinxRecognizerTest, TalkHeardAsManyMorePhonesThanThePhraseIsNotTakenForIt) {
  // No limit on how much worse the phrase may fit than the language model's words, how far apart
  // they sound, or how long the utterance lasts: only how many phones the language model heard
  // tells this sentence from "yes".
  RecognizerOptions options;
  options.scoreMarginPerPhone = 1e9;
  options.maxPhoneEditsPerPhone = 1e9;
  options.maxPhoneEditsOneWord = 1e9;
  options.maxFramesPerPhone = 1000;
  const auto pcm = Spoken("I see what you are saying");
  ASSERT_FALSE(pcm.empty());

  RecognizerOptions unlimited = options;
  unlimited.maxHeardPhonesPerPhone = 1000;
  EXPECT_EQ(Finals(unlimited, {"yes"}, pcm), std::vector<std::string>{"yes"});

  const auto finals = Finals(options, {"yes"}, pcm);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_NE(finals[0], "yes");
}

TEST(PocketSphinxRecognizerTest, NearNeighboursOfAPhraseAreNotTakenForItWhileThePhrasesAre) {
  // The card quiz's behaviours. The grammar forces a neighbour onto the phrase it sounds like;
  // how much better the language model's own words fit, and how many phones apart they are,
  // tell the two apart.
  const std::vector<std::string> quiz = {"Paraphrase", "Ask open questions", "Name the feeling", "Stay silent"};
  auto heardAll = [&](RecognizerOptions options, const std::vector<std::string>& said) {
    PocketSphinxRecognizer recognizer(WithModel(options));
    recognizer.SetExpectedPhrases(quiz);
    std::vector<std::string> heard;
    for (const auto& text : said)
      for (const auto& final : Finals(recognizer, Spoken(text, "rms"))) heard.push_back(final);
    return heard;
  };
  const std::vector<std::string> neighbours = {"Ask more questions", "I know the feeling"};
  RecognizerOptions loose;
  loose.scoreMarginPerPhone = 1e9;
  loose.maxPhoneEditsPerPhone = 1e9;
  EXPECT_EQ(heardAll(loose, neighbours), (std::vector<std::string>{"ask open questions", "name the feeling"}));
  for (const auto& heard : heardAll({}, neighbours))
    EXPECT_TRUE(heard != "ask open questions" && heard != "name the feeling") << heard;
  EXPECT_EQ(heardAll({}, {"Name the feeling", "Ask open questions"}),
            (std::vector<std::string>{"name the feeling", "ask open questions"}));
}

TEST(PocketSphinxRecognizerTest, APhraseSaidWithItsContractionWrittenOutIsThePhrase) {
  // rms at 150 words per minute says "I'm ready" so that the language model hears "i am ready".
  PocketSphinxRecognizer recognizer(WithModel({}));
  recognizer.SetExpectedPhrases({"I'm ready"});
  EXPECT_EQ(Finals(recognizer, Spoken("I'm ready", "rms", 150)), std::vector<std::string>{"i'm ready"});
}

// Every final transcript of `said`, spoken by `voice` one after another, to one recogniser
// expecting `phrases`.
std::vector<std::string> FinalsOf(RecognizerOptions options, const std::vector<std::string>& phrases,
                                  const std::vector<std::string>& said, const std::string& voice, int wordsPerMinute) {
  PocketSphinxRecognizer recognizer(WithModel(options));
  EXPECT_TRUE(recognizer.Ok());
  recognizer.SetExpectedPhrases(phrases);
  std::vector<std::string> finals;
  for (const auto& text : said)
    for (const auto& final : Finals(recognizer, Spoken(text, voice, wordsPerMinute))) finals.push_back(final);
  return finals;
}

const std::vector<std::string> kOneWordBehaviours = {"Paraphrase", "Summarise", "Reflect", "Clarify", "Pause"};

TEST(PocketSphinxRecognizerTest, APhraseFittingClearlyBetterThanTheWordsHeardIsTakenThoughTheySoundFurtherFromIt) {
  // awb at 150 words a minute says "pause" so that the language model hears "doors" or
  // "source", more phone edits from it than a neighbour may be; the phrase fits the sound far
  // better than either.
  RecognizerOptions withoutClearFit;
  withoutClearFit.maxPhoneEditsWhenClear = 0.0;
  const auto shipped = FinalsOf({}, kOneWordBehaviours, kOneWordBehaviours, "awb", 150);
  const auto without = FinalsOf(withoutClearFit, kOneWordBehaviours, kOneWordBehaviours, "awb", 150);
  ASSERT_EQ(shipped.size(), kOneWordBehaviours.size());
  ASSERT_EQ(without.size(), kOneWordBehaviours.size());
  EXPECT_EQ(shipped.back(), "pause");
  EXPECT_NE(without.back(), "pause");
}

TEST(PocketSphinxRecognizerTest, ShortRepliesFittingFarWorseThanFreePhonesAreNotTakenForAPhrase) {
  // Any phrase the grammar finds counts as fitting clearly better, however it fits against the
  // language model's words: only the free phone loop tells "okay" and "thanks" from the phrases
  // they are forced onto, while "pause" said stays heard.
  RecognizerOptions options;
  options.scoreMarginPerPhone = 1e9;
  options.clearScoreGapPerPhone = -1e9;
  options.clearScoreGapOneWord = -1e9;
  std::vector<std::string> said = kOneWordBehaviours;
  said.insert(said.end(), {"Okay", "Thanks"});
  RecognizerOptions withoutLoop = options;
  withoutLoop.maxLoopGapPerFrame = 1e9;
  withoutLoop.maxLoopGapOneWord = 1e9;
  const auto looseFinals = FinalsOf(withoutLoop, kOneWordBehaviours, said, "awb", 150);
  const auto finals = FinalsOf(options, kOneWordBehaviours, said, "awb", 150);
  ASSERT_EQ(looseFinals.size(), said.size());
  ASSERT_EQ(finals.size(), said.size());
  auto repliesTaken = [&](const std::vector<std::string>& heard) {
    int taken = 0;
    for (size_t i = kOneWordBehaviours.size(); i < heard.size(); ++i)
      taken += std::any_of(kOneWordBehaviours.begin(), kOneWordBehaviours.end(),
                           [&](const std::string& phrase) { return NormalizedPhrase(phrase) == heard[i]; });
    return taken;
  };
  EXPECT_GE(repliesTaken(looseFinals), 1);
  EXPECT_EQ(repliesTaken(finals), 0);
  EXPECT_EQ(finals[4], "pause");
}

struct OneWordCase {
  std::string voice;
  int wordsPerMinute;
  std::string said;    // after the behaviours, to the same recogniser
  std::string phrase;  // of the set
  bool taken;          // with the one-word limits; the limits of longer phrases decide the other way
};

class OneWordLimitsTest : public ::testing::TestWithParam<OneWordCase> {};

TEST_P(OneWordLimitsTest, AOneWordPhraseIsTakenOnlyCloseToTheWordsHeardOrFittingBetter) {
  // The one-word card set, said in turn and then `said` (a fresh recogniser hears close calls
  // otherwise, and so does one in a process that heard other speech first). The limits of longer phrases take
  // "her phrase" for "paraphrase" (0.5 phone edits from what the language model heard, an
  // acoustic tie) and turn away "reflect" heard as "red flag that" (fitting 20 better, short of
  // their 40).
  const OneWordCase& c = GetParam();
  std::vector<std::string> said = kOneWordBehaviours;
  said.push_back(c.said);
  RecognizerOptions longerLimits;
  longerLimits.maxPhoneEditsOneWord = kMaxPhoneEditsPerPhone;
  longerLimits.clearScoreGapOneWord = kClearScoreGapPerPhone;
  longerLimits.maxLoopGapOneWord = kMaxLoopGapPerFrame;
  const auto before = FinalsOf(longerLimits, kOneWordBehaviours, said, c.voice, c.wordsPerMinute);
  const auto after = FinalsOf({}, kOneWordBehaviours, said, c.voice, c.wordsPerMinute);
  ASSERT_EQ(before.size(), said.size());
  ASSERT_EQ(after.size(), said.size());
  EXPECT_EQ(before.back() == c.phrase, !c.taken) << before.back();
  EXPECT_EQ(after.back() == c.phrase, c.taken) << after.back();
}

INSTANTIATE_TEST_SUITE_P(Utterances, OneWordLimitsTest,
                         ::testing::Values(OneWordCase{"awb", 150, "Her phrase", "paraphrase", false},
                                           OneWordCase{"rms", 150, "Her phrase", "paraphrase", false},
                                           OneWordCase{"slt", 150, "Reflect", "reflect", true}));

struct EndingCase {
  std::string said;
  std::string expected;   // the one phrase listened for
  std::string reported;   // empty: anything but the phrase
};

class EndingTest : public ::testing::TestWithParam<EndingCase> {};

TEST_P(EndingTest, AWordHeardWithAnEndingIsThePhraseUnlessTheWordIsShort) {
  // The phrase search is switched off: only the comparison of the language model's words with
  // the phrase decides.
  const EndingCase& c = GetParam();
  RecognizerOptions noSearch;
  noSearch.scoreMarginPerPhone = -1e9;
  const auto finals = Finals(noSearch, {c.expected}, Spoken(c.said, "slt"));
  ASSERT_EQ(finals.size(), 1u);
  if (c.reported.empty()) EXPECT_NE(finals[0], NormalizedPhrase(c.expected));
  else EXPECT_EQ(finals[0], c.reported);
}

INSTANTIATE_TEST_SUITE_P(Words, EndingTest,
                         ::testing::Values(EndingCase{"Starts", "Start", "start"},
                                           EndingCase{"Continued", "Continue", "continue"},
                                           EndingCase{"Nod", "No", ""}));

struct EarlyEndCase {
  std::string phrase;
  std::string voice;
};

class EarlyEndTest : public ::testing::TestWithParam<EarlyEndCase> {};

// Seconds of audio after the phrase's speech at which the block that brought its final result
// ended, fed in blocks of a tenth of a second; negative when no result came.
struct EndHeard {
  double after = -1.0;
  RecognizerResult result;
};

EndHeard EndOf(const EarlyEndCase& c, int earlyEndFrames) {
  RecognizerOptions options;
  options.earlyEndFrames = earlyEndFrames;
  PocketSphinxRecognizer recognizer(WithModel(options));
  recognizer.SetExpectedPhrases({"try again", "next", "hello marla", "continue"});
  std::vector<RecognizerResult> results;
  recognizer.Process(Spoken("I think the numbers look fine", c.voice), results);
  if (results.size() != 1) return {};
  const auto phrase = Spoken(c.phrase, c.voice, 160, 1.0);
  const size_t speechEnds = phrase.size() - kDecoderRate;
  constexpr size_t kBlock = kDecoderRate / 10;
  for (size_t at = 0; at < phrase.size(); at += kBlock) {
    results.clear();
    recognizer.Process(std::span(phrase).subspan(at, std::min(kBlock, phrase.size() - at)), results);
    if (!results.empty()) return {double(std::min(at + kBlock, phrase.size())) - double(speechEnds), results[0]};
  }
  return {};
}

TEST_P(EarlyEndTest, APhraseEndsOnceAFifthOfASecondOfSilenceFollowsIt) {
  // The engine's own detection waits for half a second of silence.
  const EarlyEndCase& c = GetParam();
  const EndHeard engine = EndOf(c, 0);
  const EndHeard early = EndOf(c, kEarlyEndFrames);
  ASSERT_GE(engine.after, 0.0);
  ASSERT_GE(early.after, 0.0);
  EXPECT_EQ(early.result.transcript, NormalizedPhrase(c.phrase));
  EXPECT_TRUE(early.result.expectedPhrase);
  EXPECT_LE(early.after, 0.3 * kDecoderRate);
  EXPECT_GE(engine.after - early.after, 0.2 * kDecoderRate);
}

INSTANTIATE_TEST_SUITE_P(Phrases, EarlyEndTest,
                         ::testing::Values(EarlyEndCase{"Try again", "rms"}, EarlyEndCase{"Next", "slt"}));

TEST(PocketSphinxRecognizerTest, PhrasesWithoutWordsOrWithWordsNoDictionaryKnowsWarnOnceByName) {
  platform::LogCapture log;
  PocketSphinxRecognizer recognizer(WithModel({}));
  ASSERT_TRUE(recognizer.Ok());
  const std::vector<std::string> phrases = {"", "?!", "Room 101", "Summarise", "Hello Quillfern", "Next"};
  recognizer.SetExpectedPhrases(phrases);
  recognizer.SetExpectedPhrases(phrases);  // as every step that adds a phrase sends them all again

  auto warningsNaming = [&](const std::string& phrase) {
    int count = 0;
    for (const auto& line : log.Lines())
      count += line.level == platform::LogLevel::Warning &&
               line.text.find("the expected phrase '" + phrase + "'") != std::string::npos;
    return count;
  };
  EXPECT_EQ(warningsNaming(""), 1);
  EXPECT_EQ(warningsNaming("?!"), 1);
  EXPECT_EQ(warningsNaming("Room 101"), 1);       // no phones for digits: not listened for
  EXPECT_EQ(warningsNaming("Hello Quillfern"), 1);  // a name read by letter-to-sound rules
  EXPECT_EQ(warningsNaming("Summarise"), 0);      // the dictionary knows its American spelling
  EXPECT_EQ(warningsNaming("Next"), 0);

  // British spelling and a name no dictionary holds are still heard as the phrase.
  EXPECT_EQ(Finals(recognizer, Spoken("Summarise", "slt")), std::vector<std::string>{"summarise"});
  EXPECT_EQ(Finals(recognizer, Spoken("Hello Quillfern", "slt")), std::vector<std::string>{"hello quillfern"});
}

}  // namespace
