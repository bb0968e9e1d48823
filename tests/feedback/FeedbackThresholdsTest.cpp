// The default scenario's feedback thresholds: zero, negative, out of range, missing or not a
// number, each is refused at load and named by `velmora validate`.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/content/Content.h"
#include "platform/scene/Engine.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

namespace {

struct ThresholdCase {
  // Becomes the suffix of the generated test's name, so it has to be unique in the table and hold
  // only letters, digits or underscores.
  const char* name;
  const char* field;
  const char* value;  // JSON text; nullptr removes the field
};

class BadThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(BadThreshold, IsReportedAtItsFieldOfTheScenario) {
  const ThresholdCase& c = GetParam();
  testing_support::TempFolder folder;
  // Each case edits its own copy of the whole content tree, so the sources stay untouched and the
  // other files remain valid around the one bad field.
  std::filesystem::copy(VELMORA_SOURCE_DIR "/content", folder.Path(), std::filesystem::copy_options::recursive);
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(folder.Path() + "/scenarios/default.json"));
  // The text is parsed rather than stored as a string, so "0" becomes a number while "\"30 s\""
  // becomes a JSON string. That is how one table covers both bad values and bad types.
  if (c.value) scenario["fields"][c.field] = nlohmann::json::parse(c.value);
  else scenario["fields"].erase(c.field);
  folder.Write("scenarios/default.json", scenario.dump(2));

  platform::Engine engine;
  platform::ContentErrors errors;
  auto content = platform::Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  // Replaces whatever Open reported, so only problems found by the full validation are counted
  // below.
  errors = content->ValidateAll();
  const std::string pointer = std::string("/fields/") + c.field;
  int atField = 0;
  // The comparison binds tighter than +=, so each error adds 1 when both file and pointer match
  // and 0 otherwise. Expecting exactly 1 catches a field reported twice as well as one not
  // reported at all.
  for (const auto& error : errors) atField += error.file == "scenarios/default.json" && error.pointer == pointer;
  EXPECT_EQ(atField, 1) << (errors.empty() ? "no problem reported" : errors[0].ToString());
}

// The eye contact threshold is a share of one, not a percentage: 0.8 stands for 80%, which is why
// 80 is out of range here. The popup test below multiplies the same field by 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadThreshold,
    ::testing::Values(ThresholdCase{"ZeroResponseTime", "MinResponseTime", "0"},
                      ThresholdCase{"NegativeResponseTime", "MinResponseTime", "-30"},
                      ThresholdCase{"ResponseTimeAsText", "MinResponseTime", "\"30 s\""},
                      ThresholdCase{"ZeroEyeContactShare", "MinEyeContactTimePercentage", "0"},
                      ThresholdCase{"EyeContactShareAsAPercentage", "MinEyeContactTimePercentage", "80"},
                      ThresholdCase{"NoEyeContactShare", "MinEyeContactTimePercentage", nullptr},
                      ThresholdCase{"NegativeTimesToUseName", "TimesToUseName", "-1"},
                      ThresholdCase{"FractionalTimesToUseName", "TimesToUseName", "1.5"},
                      ThresholdCase{"ZeroListeningWords", "MinActiveListeningWords", "0"},
                      ThresholdCase{"ListeningWordsAsText", "MinActiveListeningWords", "\"three\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeedbackThresholds, ValidateNamesTheFileAndTheFieldAndFails) {
  testing_support::TempFolder folder;
  std::filesystem::copy(VELMORA_SOURCE_DIR "/content", folder.Path(), std::filesystem::copy_options::recursive);
  nlohmann::json scenario = nlohmann::json::parse(std::ifstream(folder.Path() + "/scenarios/default.json"));
  scenario["fields"]["MinResponseTime"] = -5;
  folder.Write("scenarios/default.json", scenario.dump(2));
  const auto out = testing_support::RunVelmora("validate --content " + folder.Path());
  EXPECT_EQ(out.status, 1) << out.text;
  // File, field and offending value are all looked for in this single line, so output that
  // scatters them over several lines fails.
  const std::string line = testing_support::LineWith(out.text, "/fields/MinResponseTime");
  EXPECT_NE(line.find("scenarios/default.json"), std::string::npos) << out.text;
  EXPECT_NE(line.find("found -5"), std::string::npos) << out.text;
}

}  // namespace

namespace {

TEST(FeedbackThresholds, TheShippedPopupsPromiseExactlyTheDefaultScenariosThresholds) {
  // Reads the source tree directly, without a temporary copy, because nothing is changed here.
  const auto scenario = nlohmann::json::parse(std::ifstream(VELMORA_SOURCE_DIR "/content/scenarios/default.json"))["fields"];
  const auto step = nlohmann::json::parse(std::ifstream(VELMORA_SOURCE_DIR "/content/templates/steps/feedback.json"));
  const auto& criteria = step["root"]["components"][0]["fields"]["criteria"];
  // Fatal on purpose: the loop below indexes five criteria and five promises side by side.
  ASSERT_EQ(criteria.size(), 5u);
  const int times = scenario["TimesToUseName"];
  // Entries stand in the order of the criteria in the step template, so reordering either side
  // breaks the pairing. The share is rounded, not truncated, because a product such as 0.29 * 100
  // comes out just below 29 and would otherwise print as 28. A count of 1 is worded "at least
  // once", while 3 would give "at least 3 times".
  const std::string promises[] = {
      "at least <b>" + std::to_string(scenario["MinResponseTime"].get<int>()) + " seconds</b>",
      "",  // considerate questions: no authored threshold
      "at least <b>" + std::to_string(int(std::lround(scenario["MinEyeContactTimePercentage"].get<double>() * 100))) + "% ",
      times == 1 ? "<b>at least once</b>" : "<b>at least " + std::to_string(times) + " times</b>",
      "at least <b>" + std::to_string(scenario["MinActiveListeningWords"].get<int>()) + " listening words</b>",
  };
  for (size_t i = 0; i < 5; ++i) {
    const std::string body = criteria[i]["popupBody"];
    EXPECT_NE(body.find(promises[i]), std::string::npos) << "criterion " << i << ": " << body;
  }
}

}  // namespace
