// The pronunciation list of extra words, and the recogniser adding the words the dictionary lacks.
#include <gtest/gtest.h>

#include "platform/log/Log.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/speech/detail/PocketSphinxPronunciations.h"
#include "platform/speech/detail/PocketSphinxRecognizer.h"
#include "support/TempFolder.h"

namespace {

using namespace platform::speech::detail;

// `words` is compared only when `ok` is true and `error` only when it is false, so each row leaves
// the other one empty.
struct ListCase {
  const char* name;
  const char* text;
  bool ok;
  Pronunciations words;
  const char* error;  // fragment of the logged error
};

class PronunciationListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(PronunciationListTest, ReadsWordsAndPhonesOrNamesTheBadLine) {
  const ListCase& c = GetParam();
  testing_support::TempFolder folder;
  const std::string path = folder.Write("pronunciations.txt", c.text);
  platform::LogCapture log;
  const auto words = LoadPronunciations(path);
  ASSERT_EQ(words.has_value(), c.ok);
  if (c.ok) {
    EXPECT_EQ(*words, c.words);
  } else {
    // The fragment begins right after the file name: ":2: the word 'velmora' has no phones" is
    // looked for behind the temporary path, which ties the message to both the file and the line.
    EXPECT_TRUE(log.ContainsFragment(path + c.error)) << c.error;
  }
}

// The first row also shows that words are stored in lower case and that tabs and outer spaces are
// dropped. An empty file is a valid list without words, unlike a missing file. The row's name
// becomes part of the test's name, so it must be unique and hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, PronunciationListTest,
    ::testing::Values(
        ListCase{"CommentsBlankLinesAndSpacing", ";;; names\n\nmarla M AA R L AH\n  Velmora\tV EH L M AO R AH  \n", true,
                 {{"marla", "M AA R L AH"}, {"velmora", "V EH L M AO R AH"}}, ""},
        ListCase{"LaterLineReplacesAnEarlierOne", "theo TH IY OW\ntheo T EY OW\n", true, {{"theo", "T EY OW"}}, ""},
        ListCase{"WordWithoutPhones", "marla M AA R L AH\nvelmora\n", false, {}, ":2: the word 'velmora' has no phones"},
        ListCase{"EmptyFile", "", true, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PronunciationList, MissingFileIsNamed) {
  platform::LogCapture log;
  // No list comes back at all here, whereas an empty file gives an empty one, so a caller can tell
  // the two apart.
  EXPECT_FALSE(LoadPronunciations("/nonexistent/pronunciations.txt"));
  EXPECT_TRUE(log.ContainsFragment("/nonexistent/pronunciations.txt"));
}

// A word of a phrase that the stock dictionary lacks takes its phones from the list; only without
// the list are they guessed, with a warning.
TEST(PronunciationList, PhraseWordsMissingFromTheDictionaryComeFromTheList) {
  testing_support::TempFolder folder;
  const std::string withWord = folder.Write("with.txt", "velmora V EH L M AO R AH\n");
  // A list holding only a comment still loads, so the recogniser comes up and just the phones of
  // "velmora" are lacking.
  const std::string without = folder.Write("without.txt", ";;; nothing\n");
  for (const std::string& list : {without, withWord}) {
    SCOPED_TRACE(list);
    platform::LogCapture log;
    PocketSphinxRecognizer recognizer({platform::speech::PocketSphinxClient::DefaultModelFolder(), list});
    ASSERT_TRUE(recognizer.Ok());
    recognizer.SetExpectedPhrases({"Welcome to Velmora!", "next"});
    // One expectation covers both rounds: the warning must appear with the list lacking the word
    // and stay away with the other.
    EXPECT_EQ(log.ContainsFragment("the expected phrase 'Welcome to Velmora!' has the word 'velmora', which is in "
                                   "neither the dictionary nor " + list),
              list == without);
    EXPECT_FALSE(log.ContainsFragment("'next'"));
  }
}

TEST(PronunciationList, AddedWordsAreKnownWithTheirPhones) {
  const auto paths = PocketSphinxModelPaths::InFolder(platform::speech::PocketSphinxClient::DefaultModelFolder());
  PocketSphinxDecoder decoder(paths, PocketSphinxDecoder::Search::Grammar, 50);
  ASSERT_TRUE(decoder.Ok());
  EXPECT_FALSE(decoder.Knows("velmora"));
  EXPECT_TRUE(decoder.AddWord("velmora", "V EH L M AO R AH", true));
  EXPECT_TRUE(decoder.Knows("velmora"));
  // The sum follows the words: "welcome" has 6 phones, "to" has 2, and "velmora" has the 7 just
  // added.
  EXPECT_EQ(decoder.PhoneCount("welcome to velmora"), 6 + 2 + 7);
  // QQ and XX are no phones of the model, so the word is refused and false comes back.
  EXPECT_FALSE(decoder.AddWord("zorblax", "QQ XX", true));
}

}  // namespace
