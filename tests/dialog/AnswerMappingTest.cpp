// Answer mapping on the recogniser's phrase event: exact matching ignores case and reports every
// equal answer as authored; closest matching takes the fewest word edits, keeps the earlier of
// a tie, and reports no answer past the word rule; the listener exists exactly as long as the
// component.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialog/AnswerMapping.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "support/TempFolder.h"
#include "voice/ScriptedSpeechToText.h"
#include "voice/SpeechRecognitionManager.h"

using quillfern::velmora::AnswerMapping;
using quillfern::voice::SpeechRecognitionManager;

namespace {

// Each test gets its own engine, data folder and journal. The scene owns the recogniser, so the
// raw pointer is valid only as long as its node lives.
struct Mapping : ::testing::Test {
  testing_support::TempFolder data;
  std::shared_ptr<testing_support::SpeechJournal> journal = std::make_shared<testing_support::SpeechJournal>();
  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Test");
  SpeechRecognitionManager* recogniser = nullptr;
  platform::LogCapture log;

  // The folder, settings and speech factory are set before the recogniser is added, so it meets
  // the test's versions from its first moment.
  void SetUp() override {
    platform::Paths::SetDataFolder(data.Path());
    platform::Settings::Reload();
    platform::speech::SpeechService::SetFactory(testing_support::ScriptedSpeechToText::Factory(journal));
    recogniser = &scene.CreateRoot("Recogniser").AddComponent<SpeechRecognitionManager>();
  }
  // The factory is static and would carry over into the next test. gtest calls this while the
  // fixture's members still exist.
  void TearDown() override { platform::speech::SpeechService::SetFactory({}); }

  // A mapping of `answers` that records what it matches.
  AnswerMapping& Make(std::vector<std::string> answers, bool exact, std::vector<std::optional<std::string>>& matched) {
    // The fields and the listener are set before the first frame, so the mapping never listens
    // half configured. The listener keeps a reference to `matched`, which must therefore outlive
    // the last phrase said.
    auto& mapping = scene.CreateRoot("Mapping").AddComponent<AnswerMapping>();
    mapping.Answers = std::move(answers);
    mapping.exactMatch = exact;
    mapping.PhraseMatchedEvent.Add([&matched](const std::optional<std::string>& answer) { matched.push_back(answer); });
    engine.Step();  // its first frame: it starts listening
    return mapping;
  }
  // Raises the event directly, with no audio or recognition involved. Tests check the result
  // without stepping a frame, so matching has to finish inside this call.
  void Say(const std::string& phrase) { recogniser->PhraseCompletedEvent.Invoke(phrase); }
};

// In `matched`, an empty list means the event was never raised, while a list holding nullopt means
// it was raised once without an answer.
struct MappingCase {
  const char* name;
  std::vector<std::string> answers;
  bool exact;
  std::string phrase;
  std::vector<std::optional<std::string>> matched;
};

class MappedPhrase : public Mapping, public ::testing::WithParamInterface<MappingCase> {};

TEST_P(MappedPhrase, RaisesTheMatchedAnswers) {
  std::vector<std::optional<std::string>> matched;
  Make(GetParam().answers, GetParam().exact, matched);
  Say(GetParam().phrase);
  // Comparing the whole list also checks the number and order of the events.
  EXPECT_EQ(matched, GetParam().matched);
}

const std::vector<std::string> kAnswers = {"Ask open questions", "Name the feeling", "Stay silent"};
// Measured against the answer "one", this phrase costs eleven word deletions and gets no answer.
// The eleven-word phrase in the case before it costs ten and still matches, so the two cases pin
// the limit from both sides.
const std::string kTwelveWords = "one two three four five six seven eight nine ten eleven twelve";

// "name her feeling" is one substitution from "Name the feeling" but three edits from either other
// answer. "green car" is one substitution from both cars, so order decides. The case name becomes
// part of the test name, so it must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, MappedPhrase,
    ::testing::Values(
        MappingCase{"ExactIgnoresCaseAndKeepsTheAuthoredCapitals", kAnswers, true, "name the feeling", {"Name the feeling"}},
        MappingCase{"ExactTrimsThePhrase", kAnswers, true, "  stay silent \n", {"Stay silent"}},
        MappingCase{"ExactRaisesEveryEqualAnswerInOrder", {"Yes", "No", "yes"}, true, "YES", {"Yes", "yes"}},
        MappingCase{"ExactWithoutAnEqualAnswerRaisesNothing", kAnswers, true, "name a feeling", {}},
        MappingCase{"ClosestOfACaseOnlyDifferenceIsThatAnswer", kAnswers, false, "NAME THE FEELING", {"Name the feeling"}},
        MappingCase{"ClosestTakesTheFewestWordEdits", kAnswers, false, "name her feeling", {"Name the feeling"}},
        MappingCase{"ClosestKeepsTheEarlierOfATie", {"red car", "blue car"}, false, "green car", {"red car"}},
        MappingCase{"ClosestWithinTheWordRule", {"one"}, false, "one two three four five six seven eight nine ten eleven",
                    {"one"}},
        MappingCase{"ClosestPastTheWordRuleHasNoAnswer", {"one"}, false, kTwelveWords, {std::nullopt}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Mapping, LogsThePhraseAndTheMatch) {
  std::vector<std::optional<std::string>> matched;
  Make(kAnswers, false, matched);
  // The leading space must be gone from the logged phrase.
  Say(" name her feeling ");
  EXPECT_TRUE(log.Contains("Phrase was completed: name her feeling"));
  EXPECT_TRUE(log.Contains("You said: name her feeling"));
  EXPECT_TRUE(log.Contains("Matched answer: Name the feeling"));
}

TEST_F(Mapping, ListensFromItsFirstFrameUntilItIsDestroyed) {
  // A baseline is taken because the event may already have listeners of its own.
  const int before = recogniser->PhraseCompletedEvent.ListenerCount();
  std::vector<std::optional<std::string>> matched;
  AnswerMapping& mapping = Make(kAnswers, true, matched);
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), before + 1);
  engine.RunFor(0.5);
  EXPECT_TRUE(journal->listening);  // its listener alone keeps recognition running
  platform::Destroy(&mapping.GetNode());
  // The listener count is read only after a frame has run on the destroyed node.
  engine.Step();
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), before);
  // This equals an authored answer, so a listener left behind would record it.
  Say("stay silent");
  EXPECT_TRUE(matched.empty());
}

}  // namespace
