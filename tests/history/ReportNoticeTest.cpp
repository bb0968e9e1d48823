// The shipped survey's closing panel tells the trainee where this run's report page is, once the
// run's history has written one; without a page the line stays hidden.
#include <gtest/gtest.h>

#include "flow/Scenario.h"
#include "history/RunHistory.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/ui/TextLabel.h"
#include "recording/AnswerTimeline.h"
#include "support/ShippedStepFixture.h"

namespace {

using quillfern::persistence::RunHistory;

struct ClosingPanel : testing_support::ShippedStepFixture {
  // Answers the shipped survey's three questions and waits for the thanks.
  void AnswerTheSurvey() {
    Play({"templates/steps/survey.json"});
    RunFor(2.0);
    for (const char* answer : {"Answer Very", "Answer Somewhat", "Answer Very"}) {
      Click(std::string("Answers Panel/Answers Background/Answers/") + answer);
      Click("Next");
    }
    RunUntil([&] { return At("Thank You").ActiveSelf(); }, 3.0);
  }
  platform::Node& Line() const { return At("Thank You/Report/Line"); }
};

TEST_F(ClosingPanel, SaysWhereTheReportOfThisRunIs) {
  RunHistory run(platform::Paths::DataFolder(), platform::Paths::ContentFolder(), "scenarios/default.json");
  quillfern::velmora::Scenario answered;
  answered.recordingText = "marla i hear you";
  answered.responseTime = 31.0f;
  quillfern::velmora::AnswerTimeline::TakeFinished().Invoke(answered, {});
  ASSERT_FALSE(run.ReportPath().empty());
  AnswerTheSurvey();
  EXPECT_TRUE(Line().ActiveInHierarchy());
  EXPECT_EQ(Line().GetComponent<platform::TextLabel>()->text, "Your report of this session is in " + run.ReportPath());
}

TEST_F(ClosingPanel, SaysNothingWithoutAReport) {
  struct Case {
    const char* name;
    bool history;
  };
  for (const Case& c : {Case{"no history", false}, Case{"a history without a take", true}}) {
    SCOPED_TRACE(c.name);
    std::optional<RunHistory> run;
    if (c.history) run.emplace(platform::Paths::DataFolder(), platform::Paths::ContentFolder(), "scenarios/default.json");
    AnswerTheSurvey();
    EXPECT_FALSE(Line().ActiveInHierarchy());
    EXPECT_TRUE(At("Thank You/Thanks").ActiveInHierarchy()) << "the thanks show as ever";
  }
}

}  // namespace
