// `velmora demo`: the default scenario played by the default trainee reaches its last step,
// passes the voice check through the real recogniser, and logs every step's start and end in
// scenario order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/ScenarioNames.h"
#include "platform/content/Content.h"
#include "platform/scene/Engine.h"
#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

using testing_support::LineWith;
using testing_support::Output;
using testing_support::RunVelmora;

namespace {

struct StepEvent {
  std::string event;
  std::string step;
};

std::vector<StepEvent> StepEvents(const std::string& file) {
  std::vector<StepEvent> events;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded()) continue;
    const std::string name = json.value("event", "");
    if (name == "sequence_start" || name == "sequence_end")
      events.push_back({name, json["params"].value("sequence_name", "")});
  }
  return events;
}

}  // namespace

TEST(Demo, PassesTheVoiceCheckReachesTheLastStepAndLogsEveryStepInOrder) {
  testing_support::TempFolder data;
  const Output out = RunVelmora("demo --data " + data.Path());
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_NE(out.text.find("the last step was reached"), std::string::npos) << out.text;

  // The voice check ends only on its phrase: the trainee said it and nothing went wrong there.
  const std::string check = LineWith(out.text, " calibration ");
  EXPECT_NE(check.find("said \""), std::string::npos) << out.text;
  const size_t after = out.text.find(check) + check.size() + 1;
  EXPECT_NE(out.text.compare(after, 8, "      ! "), 0) << out.text;

  // Every step of the default scenario started and ended, in scenario order.
  platform::Engine engine;
  platform::ContentErrors errors;
  auto content = platform::Content::Open(VELMORA_SOURCE_DIR "/content", errors);
  ASSERT_TRUE(content);
  std::vector<std::string> problems;
  const auto names = quillfern::autopilot::ReadScenarioNames(*content, content->GetProject().defaultScenario, problems);
  ASSERT_TRUE(problems.empty()) << problems[0];
  const auto events = StepEvents(data.Path() + "/analytics.jsonl");
  ASSERT_EQ(events.size(), 2 * names.steps.size()) << out.text;
  for (size_t i = 0; i < names.steps.size(); ++i) {
    const std::string& step = names.steps[i].names.back();
    EXPECT_EQ(events[2 * i].event, "sequence_start") << i;
    EXPECT_EQ(events[2 * i].step, step);
    EXPECT_EQ(events[2 * i + 1].event, "sequence_end") << i;
    EXPECT_EQ(events[2 * i + 1].step, step);
  }
}

TEST(Demo, HeadsetTraineeGazesItsWayThroughTheDefaultScenario) {
  testing_support::TempFolder data;
  const Output out = RunVelmora("run --headless --content " VELMORA_SOURCE_DIR "/content --data " + data.Path() +
                                " --autopilot " VELMORA_SOURCE_DIR "/content/autopilot/headset-trainee.json");
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_NE(LineWith(out.text, " view_mode ").find("gazed at \"Viewer Headset\""), std::string::npos) << out.text;
  EXPECT_NE(LineWith(out.text, " brief_intro ").find("gazed at \"Next\""), std::string::npos) << out.text;
  EXPECT_EQ(out.text.find("      ! "), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("the last step was reached"), std::string::npos) << out.text;
}
