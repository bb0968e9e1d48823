// The recogniser's limits on taking an utterance for an expected phrase, each shown alone: the
// other limits are loosened so far that without the one under test the phrase would be taken.
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"

namespace {

using namespace platform::speech;
using namespace platform::speech::detail;

// `text` spoken by `voice` at 16 kHz, with silence before and after.
std::vector<int16_t> Spoken(const std::string& text, const std::string& voice = "en-us") {
  SpeechSynthesizer synthesizer;
  auto clip = synthesizer.Synthesize(text, voice);
  if (!clip) return {};
  auto at16k = SpeechSynthesizer::Resample(*clip, kDecoderRate);
  std::vector<float> samples(size_t(0.3 * kDecoderRate), 0.0f);
  samples.insert(samples.end(), at16k->Samples().begin(), at16k->Samples().end());
  samples.resize(samples.size() + size_t(1.0 * kDecoderRate), 0.0f);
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
  // A rival so faint that the grammar takes the phrase, and no limit on the utterance's length:
  // only what the language model heard tells this sentence from "yes".
  RecognizerOptions options;
  options.rivalLog10Weight = -100;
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
