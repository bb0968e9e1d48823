// How expected phrases are written for the grammar: the words a content author's phrase becomes.
#include <gtest/gtest.h>

#include "platform/speech/detail/PocketSphinxDecoder.h"

namespace {

using platform::speech::detail::NormalizedPhrase;
using platform::speech::detail::PhraseWords;

// The two expectations form a chain: `words` is the count PhraseWords gives for the normalized
// text, not for the authored one.
struct PhraseCase {
  const char* authored;
  const char* normalized;
  size_t words;
};

class PhraseNormalizationTest : public ::testing::TestWithParam<PhraseCase> {};

TEST_P(PhraseNormalizationTest, LowerCasesKeepsApostrophesAndDropsOtherPunctuation) {
  const PhraseCase& c = GetParam();
  EXPECT_EQ(NormalizedPhrase(c.authored), c.normalized);
  EXPECT_EQ(PhraseWords(NormalizedPhrase(c.authored)).size(), c.words);
}

// The hyphen row shows that punctuation inside a phrase parts words instead of joining them, so
// "try-again" counts 2. "?!" and "" must both normalize to nothing and count 0 words, not one
// empty word.
INSTANTIATE_TEST_SUITE_P(Cases, PhraseNormalizationTest,
                         ::testing::Values(PhraseCase{"Hello, Marla!", "hello marla", 2},
                                           PhraseCase{"  I'm   READY  ", "i'm ready", 2},
                                           PhraseCase{"try-again", "try again", 2},
                                           PhraseCase{"Ask open questions.", "ask open questions", 3},
                                           PhraseCase{"?!", "", 0}, PhraseCase{"", "", 0}));

}  // namespace
