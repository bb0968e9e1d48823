// The recogniser's limits on taking an utterance for an expected phrase, each shown alone: the
// other limits are loosened so far that without the one under test the phrase would be taken.
#include <gtest/gtest.h>

#include "platform/speech/PocketSphinxClient.h"
#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"

namespace {

using namespace platform::speech;
using namespace platform::speech::detail;

// `text` spoken by espeak-ng's en-us voice at 16 kHz, with silence before and after.
std::vector<int16_t> Spoken(const std::string& text) {
  SpeechSynthesizer synthesizer;
  auto clip = synthesizer.Synthesize(text);
  if (!clip) return {};
  auto at16k = SpeechSynthesizer::Resample(*clip, kDecoderRate);
  std::vector<float> samples(size_t(0.3 * kDecoderRate), 0.0f);
  samples.insert(samples.end(), at16k->Samples().begin(), at16k->Samples().end());
  samples.resize(samples.size() + size_t(1.0 * kDecoderRate), 0.0f);
  std::vector<int16_t> pcm;
  platform::AppendInt16(samples, pcm);
  return pcm;
}

// Every final transcript of `pcm` heard while `phrases` are expected.
std::vector<std::string> Finals(RecognizerOptions options, const std::vector<std::string>& phrases,
                                const std::vector<int16_t>& pcm) {
  options.modelFolder = PocketSphinxClient::DefaultModelFolder();
  options.pronunciationsFile = VELMORA_SOURCE_DIR "/content/speech/pronunciations.txt";
  options.interimResults = false;
  PocketSphinxRecognizer recognizer(options);
  EXPECT_TRUE(recognizer.Ok());
  recognizer.SetExpectedPhrases(phrases);
  std::vector<RecognizerResult> results;
  recognizer.Process(pcm, results);
  recognizer.Finish(results);
  std::vector<std::string> finals;
  for (const auto& result : results) finals.push_back(result.transcript);
  return finals;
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

}  // namespace
