// The feedback step of the shipped content: the five criteria scored from the scenario's
// figures, the ticks one by one, the congratulation and the tip, "response_analysis", the
// panels, the pop-ups and their delayed hide, the word lists (and broken ones), the avatar kept
// out of view, and the way back for another take.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "feedback/AnalyticsSequence.h"
#include "support/ShippedStepFixture.h"
#include "platform/animation/Animator.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"

using quillfern::velmora::AnalyticsSequence;
using quillfern::velmora::Scenario;

namespace feedback_test {

using testing_support::ShippedStepFixture;

namespace {

constexpr const char* kFeedback = "templates/steps/feedback.json";
constexpr double kFrame = 1.0 / 72.0;  // the test engine's simulated frame

/// The answer's figures as the earlier steps leave them on the scenario record.
struct Figures {
  float responseTime = 0.0f;
  float eyeTrackingTime = 0.0f;
  const char* recordingText = "";
  int numListeningWords = 0;
  bool wrongAnswerWasSelected = false;

  void ApplyTo(Scenario& scenario) const {
    scenario.responseTime = responseTime;
    scenario.eyeTrackingTime = eyeTrackingTime;
    scenario.recordingText = recordingText;
    scenario.numListeningWords = numListeningWords;
    scenario.wrongAnswerWasSelected = wrongAnswerWasSelected;
  }
};

struct FeedbackStep : ShippedStepFixture {
  /// When each check box entered "CheckBox" (criterion index, game seconds), in order.
  std::vector<std::pair<int, double>> ticks;
  double started = 0.0;

  void PlayFeedback(const Figures& figures, const std::vector<std::string>& after = {}) {
    std::vector<std::string> templates = {kFeedback};
    templates.insert(templates.end(), after.begin(), after.end());
    Play(templates, [&](Scenario& scenario) { figures.ApplyTo(scenario); });
    for (int i = 0; i < 5; ++i) {
      auto* animator = At("Score Panel/Check " + std::to_string(i)).GetComponent<platform::Animator>();
      ASSERT_TRUE(animator);
      animator->stateEntered.Add([this, i](const std::string& state) {
        if (state == "CheckBox") ticks.emplace_back(i, Now());
      });
    }
    RunFor(kFrame);  // the step's first frame: scoring and the first run of the checklist
    started = Now();
  }
  AnalyticsSequence& Feedback() const { return StepAs<AnalyticsSequence>(); }
  std::string Text(const std::string& path) const { return At(path).GetComponent<platform::TextLabel>()->text; }
  std::string PopupState() const { return At("Popup").GetComponent<platform::Animator>()->CurrentStateName(); }
  std::vector<int> Ticked() const {
    std::vector<int> ticked;
    for (const auto& [index, time] : ticks) ticked.push_back(index);
    return ticked;
  }
};

// The checklist's wait before the next criterion: half a second, ending on the frame after it.
void ExpectHalfASecondApart(double earlier, double later) {
  EXPECT_GE(later - earlier, AnalyticsSequence::SECONDS_BETWEEN_TICKS - 1e-9);
  EXPECT_LE(later - earlier, AnalyticsSequence::SECONDS_BETWEEN_TICKS + 1.5 * kFrame);
}

bool OneOf(const std::string& text, const std::vector<std::string>& choices) {
  return std::find(choices.begin(), choices.end(), text) != choices.end();
}

// ---------------------------------------------------------------------------------------------
// Scoring, ticks, texts and the event, case by case.

struct CriteriaCase {
  const char* name;
  Figures figures;
  std::array<bool, 5> met;  // response time, considerate questions, eye contact, name, listening
  const char* eyeLine;
  const char* nameLine;
};

class ScoredAnswer : public FeedbackStep, public ::testing::WithParamInterface<CriteriaCase> {};

TEST_P(ScoredAnswer, TicksTheMetCriteriaHalfASecondApartAndSendsThemWithTheTexts) {
  const CriteriaCase& c = GetParam();
  PlayFeedback(c.figures);
  RunFor(3.0);
  const std::vector<quillfern::velmora::FeedbackCriterion>& words = Feedback().criteria;
  ASSERT_EQ(words.size(), 5u);

  // One tick per met criterion, in checklist order, the first at once and each next 0.5 s later.
  std::vector<int> expected;
  for (int i = 0; i < 5; ++i)
    if (c.met[size_t(i)]) expected.push_back(i);
  EXPECT_EQ(Ticked(), expected);
  if (!ticks.empty()) {
    EXPECT_NEAR(ticks[0].second, started, 0.5 * kFrame);
  }
  for (size_t i = 1; i < ticks.size(); ++i) ExpectHalfASecondApart(ticks[i - 1].second, ticks[i].second);

  // The congratulation is one of the met criteria's (the response time has none), else none and
  // its title hidden; the tip is one of the failed criteria's, else the active-listening tip.
  std::vector<std::string> congratulations, tips;
  for (size_t i = 0; i < 5; ++i) {
    if (c.met[i] && !words[i].congratulation.empty()) congratulations.push_back(words[i].congratulation);
    if (!c.met[i]) tips.push_back(words[i].tip);
  }
  if (congratulations.empty()) {
    EXPECT_EQ(Text("Score Panel/Well Done"), "");
    EXPECT_FALSE(At("Score Panel/Well Done Title").ActiveSelf());
  } else {
    EXPECT_TRUE(OneOf(Text("Score Panel/Well Done"), congratulations)) << Text("Score Panel/Well Done");
    EXPECT_TRUE(At("Score Panel/Well Done Title").ActiveSelf());
  }
  if (tips.empty()) tips.push_back(words[4].tip);
  EXPECT_TRUE(OneOf(Text("Score Panel/Tip"), tips)) << Text("Score Panel/Tip");

  // One event with the five results in order.
  const auto events = Events("response_analysis");
  ASSERT_EQ(events.size(), 1u);
  const auto& params = events[0];
  ASSERT_EQ(params.size(), 5u);
  const char* names[] = {"response_time", "considerate_questions", "eye_contact", "calling_by_name", "active_listening_words"};
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(params[i].first, names[i]);
  EXPECT_DOUBLE_EQ(std::get<double>(params[0].second), double(c.figures.responseTime));
  for (size_t i = 1; i < 5; ++i) EXPECT_EQ(std::get<std::string>(params[i].second), c.met[i] ? "True" : "False") << names[i];

  EXPECT_TRUE(log.Contains(c.eyeLine)) << c.eyeLine;
  EXPECT_TRUE(log.Contains(c.nameLine)) << c.nameLine;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoredAnswer,
    ::testing::Values(
        CriteriaCase{"AllFivePass", {40.0f, 35.5f, "thank you, marla. i hear you marla.", 4, false},
                     {true, true, true, true, true},
                     "Eye-tracking: Stared for 35.5 sec out of 32 sec required.", "Called Marla by name 2 times."},
        CriteriaCase{"AllFail", {12.0f, 3.0f, "you should just work harder", 1, true},
                     {false, false, false, false, false},
                     "Eye-tracking: Stared for 3 sec out of 9.6 sec required.", "Called Marla by name 0 times."},
        CriteriaCase{"OnlyTheResponseTime", {45.0f, 10.0f, "it will be fine", 2, true},
                     {true, false, false, false, false},
                     "Eye-tracking: Stared for 10 sec out of 36 sec required.", "Called Marla by name 0 times."},
        CriteriaCase{"TheNameFollowedByPunctuation", {20.0f, 0.0f, "Marla. I see.", 0, true},
                     {false, false, false, true, false},
                     "Eye-tracking: Stared for 0 sec out of 16 sec required.", "Called Marla by name 1 times."},
        CriteriaCase{"EyeContactOfExactlyTheShare", {40.0f, 32.0f, "", 0, true},
                     {true, false, true, false, false},
                     "Eye-tracking: Stared for 32 sec out of 32 sec required.", "Called Marla by name 0 times."},
        CriteriaCase{"EyeContactJustUnderTheShare", {40.0f, 31.99f, "", 0, true},
                     {true, false, false, false, false},
                     "Eye-tracking: Stared for 31.99 sec out of 32 sec required.", "Called Marla by name 0 times."},
        CriteriaCase{"NoAnswerRecorded", {0.0f, 0.0f, "", 0, false},
                     {false, true, true, false, false},
                     "Eye-tracking: Stared for 0 sec out of 0 sec required.", "Called Marla by name 0 times."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Opening the score panel again.

TEST_F(FeedbackStep, PressingScoreAgainPlaysTheTicksAgainBesideTheRunInProgress) {
  PlayFeedback({40.0f, 35.0f, "marla", 4, false});
  RunFor(0.7);  // the first run has ticked the first two criteria
  ASSERT_EQ(Ticked(), (std::vector<int>{0, 1}));
  const double again = Now();
  Click("Tabs/Score");
  RunFor(3.0);

  // Both runs tick all five on their own beat: the first is not stopped. Both keep the same
  // pace and the first began earlier, so of each criterion's two ticks the earlier is its.
  ASSERT_EQ(ticks.size(), 10u);
  std::array<std::vector<double>, 5> byCriterion;
  for (const auto& [index, time] : ticks) byCriterion[size_t(index)].push_back(time);
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(byCriterion[size_t(i)].size(), 2u) << "criterion " << i;
    if (i == 0) continue;
    ExpectHalfASecondApart(byCriterion[size_t(i - 1)][0], byCriterion[size_t(i)][0]);
    ExpectHalfASecondApart(byCriterion[size_t(i - 1)][1], byCriterion[size_t(i)][1]);
  }
  EXPECT_NEAR(byCriterion[0][1], again, 1.5 * kFrame);

  // Whichever run ended last chose from the same collected texts.
  std::vector<std::string> congratulations;
  for (size_t i = 1; i < 5; ++i) congratulations.push_back(Feedback().criteria[i].congratulation);
  EXPECT_TRUE(OneOf(Text("Score Panel/Well Done"), congratulations));
  EXPECT_EQ(Text("Score Panel/Tip"), Feedback().criteria[4].tip);
  EXPECT_EQ(Events("response_analysis").size(), 1u);  // scored and sent once
}

// ---------------------------------------------------------------------------------------------
// Panels and pop-ups.

TEST_F(FeedbackStep, EachPanelButtonShowsItsPanelAndTakesBackTheLastOnesHighlight) {
  PlayFeedback({});
  auto underline = [&](const char* tab) { return At(std::string("Tabs/") + tab + "/Highlight/Underline").ActiveSelf(); };
  RunFor(kFrame);
  EXPECT_TRUE(At("Score Panel").ActiveSelf());
  EXPECT_TRUE(underline("Score"));  // opened as if pressed

  Click("Tabs/Dos and Donts");
  RunFor(kFrame);
  EXPECT_TRUE(At("Dos Panel").ActiveSelf());
  EXPECT_FALSE(At("Score Panel").ActiveSelf());
  EXPECT_FALSE(At("Analysis Panel").ActiveSelf());
  EXPECT_FALSE(At("Explanations").ActiveSelf());
  EXPECT_TRUE(underline("Dos and Donts"));
  EXPECT_FALSE(underline("Score"));

  Click("Tabs/Analysis");  // keeps the explanation buttons as they are
  RunFor(kFrame);
  EXPECT_TRUE(At("Analysis Panel").ActiveSelf());
  EXPECT_FALSE(At("Dos Panel").ActiveSelf());
  EXPECT_FALSE(At("Explanations").ActiveSelf());
  EXPECT_FALSE(underline("Dos and Donts"));

  Click("Tabs/Score");
  RunFor(kFrame);
  EXPECT_TRUE(At("Score Panel").ActiveSelf());
  EXPECT_TRUE(At("Explanations").ActiveSelf());
  EXPECT_FALSE(underline("Analysis"));
}

TEST_F(FeedbackStep, APopupOpenedWithinASecondOfHidingShowsThenHidesWhenTheSecondIsUp) {
  PlayFeedback({});
  const auto& words = Feedback().criteria;
  EXPECT_FALSE(At("Popup/Card").ActiveSelf());
  Click("Explanations/Info Name");
  RunFor(kFrame);
  EXPECT_EQ(PopupState(), "Show");
  EXPECT_TRUE(At("Popup/Card").ActiveSelf());
  EXPECT_EQ(Text("Popup/Card/Popup Title"), words[3].popupTitle);
  EXPECT_EQ(Text("Popup/Card/Popup Body"), words[3].popupBody);

  Click("Popup/Card/Close");
  const double hidden = Now();
  RunFor(0.4);
  EXPECT_EQ(PopupState(), "Show");  // the hide waits a second
  Click("Explanations/Info Eye Contact");
  RunFor(kFrame);
  EXPECT_EQ(PopupState(), "Show");
  EXPECT_EQ(Text("Popup/Card/Popup Title"), words[2].popupTitle);
  RunUntil([&] { return PopupState() == "Hide"; }, 2.0);
  EXPECT_NEAR(Now() - hidden, 1.0, 1.5 * kFrame);
  EXPECT_FALSE(At("Popup/Card").ActiveSelf());
}

TEST_F(FeedbackStep, EveryInfoButtonOpensItsOwnCriterionsPopup) {
  PlayFeedback({});
  const char* buttons[] = {"Info Response Time", "Info Questions", "Info Eye Contact", "Info Name", "Info Listening"};
  for (size_t i = 0; i < 5; ++i) {
    Click(std::string("Explanations/") + buttons[i]);
    EXPECT_EQ(Text("Popup/Card/Popup Title"), Feedback().criteria[i].popupTitle) << buttons[i];
    EXPECT_EQ(Text("Popup/Card/Popup Body"), Feedback().criteria[i].popupBody) << buttons[i];
  }
}

// ---------------------------------------------------------------------------------------------
// Word lists.

TEST_F(FeedbackStep, TheDosPanelShowsOneEntryOfEachShippedList) {
  PlayFeedback({});
  RunFor(0.2);
  const auto dos = ReadJson("General/dos.json").get<std::vector<std::string>>();
  const auto donts = ReadJson("General/donts.json").get<std::vector<std::string>>();
  EXPECT_TRUE(OneOf(Text("Dos Panel/Do"), dos)) << Text("Dos Panel/Do");
  EXPECT_TRUE(OneOf(Text("Dos Panel/Dont"), donts)) << Text("Dos Panel/Dont");
}

TEST_F(FeedbackStep, AMissingDosListLeavesItsAuthoredLineAndTheDontsStillShow) {
  const std::string authored = ReadJson(kFeedback)["root"]["children"][4]["children"][1]["components"][1]["fields"]["text"];
  std::filesystem::remove(folder.Path() + "/General/dos.json");
  PlayFeedback({});
  RunFor(0.2);
  EXPECT_EQ(Text("Dos Panel/Do"), authored);
  EXPECT_TRUE(OneOf(Text("Dos Panel/Dont"), ReadJson("General/donts.json").get<std::vector<std::string>>()));
}

struct BrokenList {
  const char* name;
  const char* text;  // nullptr: no file at all
};
class BrokenListeningWords : public FeedbackStep, public ::testing::WithParamInterface<BrokenList> {};

TEST_P(BrokenListeningWords, FailActiveListeningWithOneWarningAndTheOtherCriteriaStillTick) {
  const std::string list = folder.Path() + "/General/listeningWords.json";
  if (GetParam().text) folder.Write("General/listeningWords.json", GetParam().text);
  else std::filesystem::remove(list);
  PlayFeedback({40.0f, 35.0f, "thanks marla", 5, false});
  RunFor(3.0);
  EXPECT_EQ(Ticked(), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(std::get<std::string>(Events("response_analysis")[0][4].second), "False");
  int warnings = 0;
  for (const auto& line : log.Lines())
    warnings += line.level == platform::LogLevel::Warning && line.text.find(list) != std::string::npos;
  EXPECT_EQ(warnings, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenListeningWords,
                         ::testing::Values(BrokenList{"Missing", nullptr}, BrokenList{"NotJson", "support, help"},
                                           BrokenList{"NotStrings", "[1, 2, 3]"}, BrokenList{"Empty", "[]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Leaving the step.

TEST_F(FeedbackStep, TryAgainGoesBackToTheTryAgainStepWithTheSecondBrief) {
  PlayFeedback({40.0f, 35.0f, "", 0, false}, {"templates/steps/survey.json"});
  Manager()->TryAgainSequenceIndex = 0;  // the feedback step itself stands in for the answer's brief
  RunFor(kFrame);
  EXPECT_TRUE(At("Footer/Try Again").ActiveSelf());
  EXPECT_FLOAT_EQ(At("Footer/Continue").LocalPosition().x, AnalyticsSequence::CARDBOARD_ANCHOR);
  ActiveScenario().BriefIndex = 0;
  platform::Node* first = &Step();
  RunFor(2.0);  // the intro is over
  Click("Footer/Try Again");
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence() != first; }, 10.0);
  EXPECT_EQ(Manager()->index, 0);
  EXPECT_EQ(Step().Name(), "Feedback");
  EXPECT_EQ(ActiveScenario().BriefIndex, 1);
  RunFor(kFrame);
  EXPECT_EQ(Events("response_analysis").size(), 2u);  // the second take is scored again
}

TEST_F(FeedbackStep, TheAvatarIsHiddenWhileTheFeedbackShowsAndShownAgainForAnotherTake) {
  Play({kFeedback, "templates/steps/survey.json"});
  ChooseAvatar("jun");
  auto* avatars = quillfern::velmora::AvatarManager::Existing();
  std::vector<bool> shown;
  avatars->OnAvatarVisibilityToggled.Add([&](bool show) { shown.push_back(show); });
  platform::Node& avatar = avatars->activeAvatar()->GetNode();
  Manager()->TryAgainSequenceIndex = 0;  // the feedback step itself stands in for the answer's brief
  RunFor(kFrame);
  EXPECT_FALSE(avatar.ActiveSelf()) << "the trainee reads the feedback without the body in view";
  RunFor(2.0);
  Click("Footer/Try Again");
  EXPECT_TRUE(avatar.ActiveSelf()) << "the next take has the body back";
  platform::Node* first = &Step();
  RunUntil([&] { return Manager()->currentSequence() && Manager()->currentSequence() != first; }, 10.0);
  RunFor(kFrame);
  EXPECT_EQ(shown, (std::vector<bool>{false, true, false}));
}

TEST_F(FeedbackStep, ContinueGoesOnToTheNextStep) {
  PlayFeedback({}, {"templates/steps/survey.json"});
  RunFor(2.0);
  Click("Footer/Continue");
  RunUntil([&] { return Manager()->index == 1 && Manager()->currentSequence(); }, 10.0);
  EXPECT_EQ(Step().Name(), "Survey");
}

}  // namespace
}  // namespace feedback_test
