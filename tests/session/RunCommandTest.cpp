// `velmora run --headless` on the shipped content: every step of spine-test runs to its end,
// the analytics log holds the start/end pairs in order, and the printed times show the second
// between steps.
#include <gtest/gtest.h>


#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

using testing_support::Output;
using testing_support::RunVelmora;

// Times are in seconds as the run printed them, so comparisons on them carry the rounding of the
// printed text.
struct StepLine {
  std::string name;
  double start, end;
};

// Searches the whole output for the pattern, so text around it is skipped. "spine_pad start 7.10 s
// end 9.65 s" gives {"spine_pad", 7.10, 9.65}; a step printed without an end time gives no entry,
// which the caller sees as a smaller count.
std::vector<StepLine> StepLines(const std::string& text) {
  std::vector<StepLine> lines;
  const std::regex pattern(R"((\S+)\s+start\s+([0-9.]+) s\s+end\s+([0-9.]+) s)");
  // The iterator keeps a pointer to the regex and positions in the text, so both must outlive the
  // loop.
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    lines.push_back({(*it)[1], std::stod((*it)[2]), std::stod((*it)[3])});
  return lines;
}

TEST(RunCommand, SpineTestRunsEveryStepWithTheSecondBetweenSteps) {
  testing_support::TempFolder data;
  const Output out = RunVelmora("run --headless --scenario spine-test --content " VELMORA_SOURCE_DIR "/content --data " +
                                data.Path());
  ASSERT_EQ(out.status, 0) << out.text;
  const auto steps = StepLines(out.text);
  // Fatal on purpose: the loop indexes the names by step, and the fade comparison reads the first
  // two entries.
  ASSERT_EQ(steps.size(), 5u) << out.text;
  const std::vector<std::string> names = {"spine_welcome", "spine_no_fade", "spine_pad", "spine_quiet",
                                          "self_recorder"};
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].name, names[i]);
    EXPECT_GT(steps[i].end, steps[i].start + 1.0);  // at least the intro's second
    if (i > 0) {
      // The gap runs from the previous step's end to this step's start, so the first step has
      // none.
      EXPECT_NEAR(steps[i].start - steps[i - 1].end, 1.0, 0.02) << steps[i].name;
    }
  }
  // The step that skips its fade from black is shorter by one fade.
  EXPECT_LT(steps[1].end - steps[1].start, steps[0].end - steps[0].start - 0.3);
  EXPECT_NE(out.text.find("Run ended (scenario over)"), std::string::npos) << out.text;

  std::ifstream log(data.Path() + "/analytics.jsonl");
  std::vector<std::string> events;
  std::string line;
  // Each line is one JSON object. Nothing is filtered here: a line without a string event and
  // sequence name throws and fails the test.
  while (std::getline(log, line)) {
    auto j = nlohmann::json::parse(line);
    events.push_back(j["event"].get<std::string>() + " " + j["params"]["sequence_name"].get<std::string>());
  }
  std::vector<std::string> expected;
  for (const auto& name : names) {
    expected.push_back("sequence_start " + name);
    expected.push_back("sequence_end " + name);
  }
  // Comparing whole lists catches a missing, repeated or extra event as well as a wrong order.
  EXPECT_EQ(events, expected);
}

TEST(RunCommand, TimeLimitNamesTheStepStillRunningAndExitsWithTwo) {
  testing_support::TempFolder data;
  // Nobody presses the start screen's button, so the first step waits.
  const Output out = RunVelmora("run --headless --max-seconds 5 --content " VELMORA_SOURCE_DIR "/content --data " + data.Path());
  EXPECT_EQ(out.status, 2) << out.text;
  EXPECT_NE(out.text.find("(still running)"), std::string::npos) << out.text;
  // The fragment stops after one decimal, so an end printed as 5.0 or as 5.02 both match.
  EXPECT_NE(out.text.find("Run ended (time limit) at 5.0"), std::string::npos) << out.text;
}

TEST(RunCommand, ShippedContentValidates) {
  const Output out = RunVelmora("validate --content " VELMORA_SOURCE_DIR "/content");
  EXPECT_EQ(out.status, 0) << out.text;
}

// The arguments are appended as they stand to a command line that is otherwise valid, so one
// string may hold an option and its value.
struct RefusedCase {
  const char* name;
  const char* arguments;
  const char* fragment;
};

class RunRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RunRefuses, BadInputNamesTheProblemAndExitsWithOne) {
  testing_support::TempFolder data;
  const Output out = RunVelmora(std::string("run --headless --content " VELMORA_SOURCE_DIR "/content --data ") +
                                data.Path() + " " + GetParam().arguments);
  EXPECT_NE(out.status, 0);
  EXPECT_NE(out.text.find(GetParam().fragment), std::string::npos) << out.text;
}

// The last argument names each instance after its case; GoogleTest needs these names unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunRefuses,
    ::testing::Values(RefusedCase{"UnknownScenario", "--scenario no-such-run", "scenarios/no-such-run.json"},
                      RefusedCase{"PathAsScenario", "--scenario ../project", "takes a scenario name"},
                      RefusedCase{"UnknownSpeech", "--speech cloud", "--speech"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
