// The dialog script read from real files: what loads (no parts, right answers out of range, a
// third option, no performer, a part with one option), what is refused (no file, not JSON, no
// "parts", a member of the wrong type) with the log line that says so, and that loading never
// completes in the frame the dialog was made in.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "dialog/InteractiveDialog.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "support/TempFolder.h"

using quillfern::velmora::InteractiveDialog;

namespace {

constexpr const char* kTwoParts = R"({"parts": [
  {"performer": "Marla", "userOptions": ["Tell me more", "Not now"], "correctAnswer": 1, "explanation": "Listen first."},
  {"performer": "Marla", "userOptions": ["Hurry up", "How was it for you?"], "correctAnswer": 2, "explanation": "Ask."}]})";

struct Loaded {
  std::unique_ptr<InteractiveDialog> dialog;
  int raised = 0;
};

struct DialogScript : ::testing::Test {
  platform::Engine engine;
  testing_support::TempFolder folder;
  platform::LogCapture log;

  // Loads `text` (nullptr: no file) as the dialog file and runs frames until it is in or given up.
  Loaded Load(const char* text) {
    const std::string path = folder.Path() + "/Scripts/dialog.json";
    if (text) folder.Write("Scripts/dialog.json", text);
    Loaded loaded;
    loaded.dialog = std::make_unique<InteractiveDialog>(path);
    loaded.dialog->onLoaded.Add([&loaded] { ++loaded.raised; });
    EXPECT_TRUE(StepUntil([&] { return !loaded.dialog->IsLoading(); }));
    engine.RunFrames(3);  // nothing more arrives later
    return loaded;
  }
  // Steps frames until `done`, for at most five seconds of wall time: the file is read on the
  // HTTP client's thread.
  bool StepUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
};

TEST_F(DialogScript, TwoPartsLoadInFileOrderAndRaiseOnLoadedOnce) {
  const Loaded loaded = Load(kTwoParts);
  ASSERT_TRUE(loaded.dialog->isInitialised);
  EXPECT_EQ(loaded.raised, 1);
  ASSERT_TRUE(loaded.dialog->parts);
  const auto& parts = *loaded.dialog->parts;
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].userOptions, (std::vector<std::string>{"Tell me more", "Not now"}));
  EXPECT_EQ(parts[0].correctAnswer, 1);
  EXPECT_EQ(parts[0].explanation, "Listen first.");
  EXPECT_EQ(parts[0].performer, "Marla");
  EXPECT_EQ(parts[1].correctAnswer, 2);
  EXPECT_EQ(parts[1].userOptions[1], "How was it for you?");
  EXPECT_TRUE(log.Contains("Loaded dialog with 2 parts"));
}

TEST_F(DialogScript, NeverLoadsInTheFrameItWasMadeIn) {
  folder.Write("Scripts/dialog.json", kTwoParts);
  int raised = 0;
  InteractiveDialog dialog(folder.Path() + "/Scripts/dialog.json");
  dialog.onLoaded.Add([&] { ++raised; });  // subscribed after construction, as the controller does
  EXPECT_FALSE(dialog.isInitialised);
  EXPECT_FALSE(dialog.parts);
  EXPECT_TRUE(dialog.IsLoading());
  ASSERT_TRUE(StepUntil([&] { return dialog.isInitialised; }));
  EXPECT_EQ(raised, 1);
}

TEST_F(DialogScript, AnEmptyPathLoadsNothing) {
  InteractiveDialog dialog("");
  engine.RunFrames(10);
  EXPECT_FALSE(dialog.isInitialised);
  EXPECT_FALSE(dialog.parts);
}

// Files that load: the script as written, with what the conversation does with each oddity
// left to the controller.
struct LoadingCase {
  const char* name;
  const char* text;
  size_t parts;
  const char* logLine;  // a fragment of a line the load writes
};

class ScriptThatLoads : public DialogScript, public ::testing::WithParamInterface<LoadingCase> {};

TEST_P(ScriptThatLoads, IsInitialisedWithItsParts) {
  const Loaded loaded = Load(GetParam().text);
  ASSERT_TRUE(loaded.dialog->isInitialised);
  EXPECT_EQ(loaded.raised, 1);
  ASSERT_TRUE(loaded.dialog->parts);
  EXPECT_EQ(loaded.dialog->parts->size(), GetParam().parts);
  EXPECT_TRUE(log.ContainsFragment(GetParam().logLine)) << GetParam().logLine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptThatLoads,
    ::testing::Values(
        LoadingCase{"NoParts", R"({"parts": []})", 0, "Loaded dialog with 0 parts"},
        LoadingCase{"OtherMembersAndAnInitialisedFlag", R"({"isInitialised": false, "title": "x", "parts": []})", 0,
                    "Loaded dialog with 0 parts"},
        LoadingCase{"CorrectAnswerZeroAndThree",
                    R"({"parts": [{"userOptions": ["a b", "c d"], "correctAnswer": 0},
                                  {"userOptions": ["a b", "c d"], "correctAnswer": 3}]})",
                    2, "Loaded dialog with 2 parts"},
        LoadingCase{"AThirdOption", R"({"parts": [{"userOptions": ["a", "b", "c"], "correctAnswer": 1}]})", 1,
                    "Loaded dialog with 1 parts"},
        LoadingCase{"NoPerformer", R"({"parts": [{"userOptions": ["a", "b"], "correctAnswer": 2, "performer": ""},
                                               {"userOptions": ["a", "b"], "correctAnswer": 2}]})",
                    2, "Loaded dialog with 2 parts"},
        LoadingCase{"APartWithOneOption", R"({"parts": [{"userOptions": ["a", "b"]}, {"userOptions": ["only"]}]})", 2,
                    "Dialog part 2 of "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogScript, OddPartsKeepWhatTheFileSays) {
  const Loaded loaded = Load(R"({"parts": [{"userOptions": ["a", "b", "c"], "correctAnswer": 3},
                                           {"userOptions": ["only"], "explanation": "e"}]})");
  ASSERT_TRUE(loaded.dialog->parts);
  const auto& parts = *loaded.dialog->parts;
  EXPECT_EQ(parts[0].userOptions.size(), 3u);
  EXPECT_EQ(parts[0].correctAnswer, 3);
  EXPECT_EQ(parts[0].performer, "");
  EXPECT_EQ(parts[1].correctAnswer, 0);  // absent members keep their empty values
  EXPECT_EQ(parts[1].userOptions, std::vector<std::string>{"only"});
  EXPECT_TRUE(log.Contains("Dialog part 2 of " + folder.Path() +
                           "/Scripts/dialog.json has 1 option where two are needed: the conversation goes on past it "
                           "without asking. Give the part two \"userOptions\"."));
  EXPECT_FALSE(log.ContainsFragment("Dialog part 1 "));
}

// Files that are refused: nothing is installed, onLoaded stays silent, and one error names the
// file, what was wrong and what the conversation does without it.
struct RefusedCase {
  const char* name;
  const char* text;  // nullptr: no file at all
  const char* reason;
};

class ScriptThatIsRefused : public DialogScript, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ScriptThatIsRefused, StaysUnloadedWithOneErrorNamingTheFile) {
  const Loaded loaded = Load(GetParam().text);
  EXPECT_FALSE(loaded.dialog->isInitialised);
  EXPECT_FALSE(loaded.dialog->parts);
  EXPECT_EQ(loaded.raised, 0);
  const std::string line = "The dialog script " + folder.Path() + "/Scripts/dialog.json cannot be used (" +
                           GetParam().reason + "): the conversation asks no questions and ends after its first line.";
  EXPECT_TRUE(log.Contains(line)) << line;
  EXPECT_FALSE(log.ContainsFragment("Loaded dialog"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptThatIsRefused,
    ::testing::Values(
        RefusedCase{"Missing", nullptr, "the file could not be read"},
        RefusedCase{"NotJson", "parts: none", "it is not JSON"},
        RefusedCase{"TruncatedJson", R"({"parts": [{"userOptions": ["a", )", "it is not JSON"},
        RefusedCase{"AnArray", "[]", "expected a JSON object with a \"parts\" array, found array"},
        RefusedCase{"WithoutParts", R"({"part": []})", "it has no \"parts\" array"},
        RefusedCase{"PartsNotAnArray", R"({"parts": {}})", "/parts must be an array, found object"},
        RefusedCase{"APartNotAnObject", R"({"parts": [{"userOptions": ["a", "b"]}, 3]})",
                    "/parts/1 must be a part object, found number"},
        RefusedCase{"CorrectAnswerAsText", R"({"parts": [{"userOptions": ["a", "b"], "correctAnswer": "1"}]})",
                    "/parts/0/correctAnswer must be a whole number, found \"1\""},
        RefusedCase{"CorrectAnswerAFraction", R"({"parts": [{"userOptions": ["a", "b"], "correctAnswer": 1.5}]})",
                    "/parts/0/correctAnswer must be a whole number, found 1.5"},
        RefusedCase{"CorrectAnswerBeyond32Bits", R"({"parts": [{"correctAnswer": 4294967297}]})",
                    "/parts/0/correctAnswer must be a whole number, found 4294967297"},
        RefusedCase{"AnOptionNotText", R"({"parts": [{"userOptions": ["a", 2]}]})",
                    "/parts/0/userOptions/1 must be a string, found number"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
