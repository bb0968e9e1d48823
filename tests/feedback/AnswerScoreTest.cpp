// Whether the trainee called the character by name: whole words of the transcript, split at
// . ? ! space ; : and , and compared without regard to case.
#include <gtest/gtest.h>

#include "feedback/AnswerScore.h"
#include "flow/Scenario.h"

using quillfern::velmora::AnswerScore;
using quillfern::velmora::Scenario;

TEST(AnswerScore, CountsTheNameOnlyAsAWholeWordWhateverItsCase) {
  struct Case {
    const char* transcript;
    int times;
  };
  const Case cases[] = {
      {"Marla, that sounds hard.", 1}, {"i hear you marla.", 1},  {"MARLA? are you ok", 1},
      {"marla! marla; marla: yes", 3}, {"Marlas idea is good", 0}, {"marla's plan", 0},
      {"", 0},                         {"mar la", 0},
  };
  Scenario scenario;
  scenario.TimesToUseName = 1;
  for (const Case& c : cases) {
    scenario.recordingText = c.transcript;
    const AnswerScore score = AnswerScore::Of(scenario, true);
    EXPECT_EQ(score.timesNamed, c.times) << c.transcript;
    EXPECT_EQ(score.addressedByName, c.times >= 1) << c.transcript;
  }
}
