// The survey of the shipped content: one question at a time, an answer picked and confirmed,
// one "survey_answer" per confirmed question, "Done" on the last, the panel switched off by its
// closing animation, the thank-you, and the quit 12 seconds after the last answer.
#include <gtest/gtest.h>

#include "support/ShippedStepFixture.h"
#include "feedback/SurveySequence.h"
#include "platform/animation/Animator.h"
#include "platform/scene/Node.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"

using quillfern::velmora::SurveySequence;

namespace feedback_test {

using testing_support::ShippedStepFixture;

namespace {

constexpr const char* kSurvey = "templates/steps/survey.json";
// Ends in a slash because the tests append the name of an answer node to it.
constexpr const char* kAnswers = "Answers Panel/Answers Background/Answers/";
// One frame at 72 frames per second. The timing checks below express their tolerance in multiples
// of it.
constexpr double kFrame = 1.0 / 72.0;

// Plays the survey step and drives it through clicks on its nodes. Results are read from three
// sides: the component's own state, the labels shown, and the analytics events sent.
struct SurveyStep : ShippedStepFixture {
  /// Plays the shipped survey, or a copy of it asking `questions`.
  void PlaySurvey(const std::vector<std::string>* questions = nullptr) {
    std::string file = kSurvey;
    if (questions) {
      // The variant differs from the shipped survey only in its questions and is saved under
      // another name, so the layout and animations under test stay the shipped ones.
      nlohmann::json survey = ReadJson(kSurvey);
      survey["root"]["components"][0]["fields"]["Questions"] = *questions;
      file = "templates/steps/survey-variant.json";
      WriteJson(file, survey);
    }
    Play({file});
    // One frame lets the survey start before a test reads its first question or button label.
    RunFor(kFrame);
  }
  SurveySequence& Survey() const { return StepAs<SurveySequence>(); }
  std::string Text(const std::string& path) const { return At(path).GetComponent<platform::TextLabel>()->text; }
  // Picks and confirms. The button node is called Next throughout, even when its label reads
  // "Done" on the last question.
  void Answer(const std::string& answer) {
    Click(kAnswers + answer);
    Click("Next");
  }
  /// The answers sent so far, as "parameter=value".
  std::vector<std::string> Answers() const {
    std::vector<std::string> sent;
    // Events come in the order they were sent, and each parameter gives one entry. A value that is
    // not a string makes std::get throw, which fails the test.
    for (const auto& params : Events("survey_answer"))
      for (const auto& [name, value] : params) sent.push_back(name + "=" + std::get<std::string>(value));
    return sent;
  }
};

TEST_F(SurveyStep, NextWithoutAnAnswerNeitherMovesOnNorSends) {
  PlaySurvey();
  // Copied before the click, so the later comparison is against the question shown at the start.
  const std::string first = Survey().Questions[0];
  EXPECT_EQ(Text("Answers Panel/Answers Background/Question"), first);
  Click("Next");
  RunFor(kFrame);
  EXPECT_EQ(Survey().CurrentQuestion, 0);
  EXPECT_EQ(Text("Answers Panel/Answers Background/Question"), first);
  EXPECT_TRUE(Answers().empty());
}

TEST_F(SurveyStep, ThreeQuestionsEndOnDoneWithOneAnswerEachThenThanksAndQuitTwelveSecondsLater) {
  PlaySurvey();
  RunFor(2.0);  // the step's intro is over, as it is when a trainee answers
  // Fatal, because the questions are indexed below and the answers are scripted for exactly three.
  ASSERT_EQ(Survey().Questions.size(), 3u);
  EXPECT_EQ(Text("Next/Label"), "Next");
  Answer("Answer Very");
  EXPECT_EQ(Text("Answers Panel/Answers Background/Question"), Survey().Questions[1]);
  EXPECT_EQ(Text("Next/Label"), "Next");
  Answer("Answer Not Really");
  EXPECT_EQ(Text("Answers Panel/Answers Background/Question"), Survey().Questions[2]);
  EXPECT_EQ(Text("Next/Label"), "Done");
  EXPECT_FALSE(Survey().surveyCompleted);
  Answer("Answer Somewhat");
  // Taken right after the final click. Both the thanks and the quit are measured from this moment,
  // not from each other.
  const double last = Now();
  EXPECT_TRUE(Survey().surveyCompleted);
  // Question numbers in the parameter names count from 1, while CurrentQuestion counts from 0. The
  // value sent is not simply the node name: the node "Answer Not Really" sends "Not really".
  EXPECT_EQ(Answers(), (std::vector<std::string>{"question_number_1=Very", "question_number_2=Not really",
                                                  "question_number_3=Somewhat"}));

  // The panel closes and its animation switches it off; the thanks come a second after the answer.
  RunUntil([&] { return !At("Answers Panel/Answers Background").ActiveSelf(); }, 2.0);
  EXPECT_FALSE(At("Next").ActiveSelf());
  EXPECT_EQ(At("Answers Panel").GetComponent<platform::Animator>()->CurrentStateName(), SurveySequence::HIDE);
  RunUntil([&] { return At("Thank You").ActiveSelf(); }, 2.0);
  // Two frames are about 0.028 s, room for the condition being seen only at a frame boundary.
  EXPECT_NEAR(Now() - last, 1.0, 2 * kFrame);
  RunUntil([&] { return engine->QuitRequested(); }, 15.0);
  EXPECT_NEAR(Now() - last, 12.0, 3 * kFrame);
  // Checked again after the quit request, so an answer sent during the closing or the thanks would
  // be noticed.
  EXPECT_EQ(Answers().size(), 3u);
}

// The only question is also the last one, so the "Done" label has to be set at the start and not
// just when moving on.
TEST_F(SurveyStep, AOneQuestionSurveyShowsDoneFromTheStart) {
  const std::vector<std::string> one = {"Was this useful?"};
  PlaySurvey(&one);
  EXPECT_EQ(Text("Next/Label"), "Done");
  EXPECT_EQ(Text("Answers Panel/Answers Background/Question"), one[0]);
  Answer("Answer Very");
  EXPECT_TRUE(Survey().surveyCompleted);
  EXPECT_EQ(Answers(), (std::vector<std::string>{"question_number_1=Very"}));
}

TEST_F(SurveyStep, DonePressedTwiceSendsTheLastAnswerOnce) {
  const std::vector<std::string> one = {"Was this useful?"};
  PlaySurvey(&one);
  Answer("Answer Somewhat");
  // The survey is already completed here, so a further press must not send the answer again.
  Click("Next");
  EXPECT_EQ(Answers(), (std::vector<std::string>{"question_number_1=Somewhat"}));
}

TEST_F(SurveyStep, PickingAnotherAnswerTakesBackTheFirstPick) {
  PlaySurvey();
  platform::Node& very = At(std::string(kAnswers) + "Answer Very");
  platform::Node& somewhat = At(std::string(kAnswers) + "Answer Somewhat");
  // Starts from a size other than 0.2, so finding 0.2 later shows that taking back the pick set
  // it, and not that it was there all along.
  very.GetComponent<platform::RectTransform>()->sizeDelta = {0.3f, 0.3f};
  Click(std::string(kAnswers) + "Answer Very");
  EXPECT_EQ(very.GetComponent<platform::Animator>()->CurrentStateName(), "Highlight");
  EXPECT_TRUE(very.Find("Selected")->ActiveSelf());
  Click(std::string(kAnswers) + "Answer Very");  // the same pick again changes nothing
  EXPECT_EQ(Survey().selectedAnswer.Get(), &very);
  Click(std::string(kAnswers) + "Answer Somewhat");
  EXPECT_EQ(Survey().selectedAnswer.Get(), &somewhat);
  // Taking back a pick has three visible parts: the animator leaves "Highlight", the "Selected"
  // child is switched off and the size is reset.
  EXPECT_EQ(very.GetComponent<platform::Animator>()->CurrentStateName(), "HighlightIN");
  EXPECT_FALSE(very.Find("Selected")->ActiveSelf());
  EXPECT_EQ(very.GetComponent<platform::RectTransform>()->sizeDelta, platform::Vec2(0.2f, 0.2f));
  Click("Next");
  // Only the pick standing at confirmation is sent; the one taken back leaves no event.
  EXPECT_EQ(Answers(), (std::vector<std::string>{"question_number_1=Somewhat"}));
}

TEST_F(SurveyStep, ASurveyWithoutQuestionsSaysSoSendsNothingAndStillQuits) {
  const std::vector<std::string> none;
  // Writes an empty Questions array, so the field is present but holds nothing to ask.
  PlaySurvey(&none);
  EXPECT_TRUE(Survey().surveyCompleted);
  EXPECT_TRUE(log.ContainsFragment("has no Questions"));
  // Answers are checked only after the quit request, covering the whole life of the step.
  RunUntil([&] { return engine->QuitRequested(); }, 15.0);
  EXPECT_TRUE(Answers().empty());
}

}  // namespace
}  // namespace feedback_test
