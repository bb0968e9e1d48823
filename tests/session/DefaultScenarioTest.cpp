// The shipped default scenario played from its first step to its last by a small driver that
// presses the steps' buttons (the answer among them, left empty), chooses the first body and says
// the voice check's phrase through the recogniser's event, picks the right option of each of the
// conversation's questions, matches the quiz's cards and answers the survey, which quits the
// application. The chosen body stays for the run, seated in the neutral environment's chair.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "avatars/AvatarSeat.h"
#include "cardgame/CardGameSequence.h"
#include "dialog/DialogController.h"
#include "feedback/SurveySequence.h"
#include "flow/BriefSequence.h"
#include "flow/Sequence.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "session/Session.h"
#include "support/TempFolder.h"
#include "voice/SpeechRecognitionManager.h"
#include "vr/VRButton.h"

namespace {

using quillfern::session::EndReason;
using quillfern::session::HeadlessFrontend;
using quillfern::session::Session;

// Presses what the current step waits for, once its intro is over.
class Driver {
 public:
  explicit Driver(Session& session) : session_(session) {}

  void BeforeFrame() {
    platform::Node* step = session_.CurrentStep();
    if (session_.CurrentStepName() == "Conversation") return AnswerTheQuestion();  // its step is in its scene
    auto* sequence = step ? step->GetComponent<quillfern::velmora::Sequence>() : nullptr;
    if (!sequence || !sequence->IsStarted()) return;
    const std::string& name = session_.CurrentStepName();
    if (name == "start") Press(*step, "Main Panel/Start");
    else if (name == "view_mode") Press(*step, "Hand-held");
    else if (name == "calibration") Calibrate(*step);
    else if (name == "feedback") Press(*step, "Footer/Continue");
    else if (name == "recording") Answer(*step);
    else if (auto* quiz = step->GetComponent<quillfern::velmora::CardGameSequence>()) Match(*step, *quiz);
    else if (auto* survey = step->GetComponent<quillfern::velmora::SurveySequence>()) Answer(*step, *survey);
    else if (auto* brief = step->GetComponent<quillfern::velmora::BriefSequence>()) Read(*step, *brief, name);
  }

  /// Scroll steps each brief needed, by step name.
  std::vector<std::pair<std::string, int>> scrolls;
  /// Options the driver pressed in the conversation.
  int answered = 0;

 private:
  // Presses the right option of the question the conversation shows, once the cooldown allows.
  void AnswerTheQuestion() {
    auto* dialog = session_.GetEngine().FindFirst<quillfern::velmora::DialogController>();
    if (!dialog || !dialog->userPanel || !dialog->userPanel->ActiveSelf() || !dialog->CanUserInteract()) return;
    const DialogPart& part = (*dialog->Dialog()->parts)[size_t(dialog->Index())];
    auto& option = part.correctAnswer == 1 ? dialog->option1 : dialog->option2;
    option->GetNode().Parent()->GetComponent<quillfern::vr::VRButton>()->Clicked();
    ++answered;
  }
  void Press(platform::Node& step, const std::string& path) {
    platform::Node* node = step.Find(path);
    ASSERT_TRUE(node) << "no button " << path << " in " << step.Name();
    if (!node->ActiveInHierarchy() || pressed_.Get() == node) return;
    pressed_ = node;
    node->GetComponent<quillfern::vr::VRButton>()->Clicked();
  }
  // Starts the answer, stops it as soon as it can and goes on to the swap.
  void Answer(platform::Node& step) {
    for (const char* path : {"Start Pill/Start", "Recording Pill/Stop", "Swap Pill/Swap Seats"})
      if (step.Find(path)->ActiveInHierarchy()) Press(step, path);
  }
  // Picks the first answer, then confirms it, one press per frame.
  void Answer(platform::Node& step, quillfern::velmora::SurveySequence& survey) {
    if (survey.surveyCompleted) return;
    const char* path = survey.selectedAnswer ? "Next" : "Answers Panel/Answers Background/Answers/Answer Very";
    platform::Node* node = step.Find(path);
    ASSERT_TRUE(node) << "no button " << path << " in " << step.Name();
    node->GetComponent<quillfern::vr::VRButton>()->Clicked();
  }
  // Presses the button of the statement's behaviour, once per statement.
  void Match(platform::Node& step, quillfern::velmora::CardGameSequence& quiz) {
    const auto& question = quiz.CurrentQuestion();
    if (!question || question == matched_) return;
    for (const auto& slot : step.Find("Slots")->Children()) {
      platform::Node* button = slot->Find(question->Behaviour());
      if (!button) continue;
      matched_ = question;
      button->GetComponent<quillfern::vr::VRButton>()->Clicked();
      return;
    }
  }
  // Chooses the first body, then says the phrase once the voice check listens.
  void Calibrate(platform::Node& step) {
    if (step.Find("Choose Jun")) Press(step, "Choose Jun");
    else if (step.Find("Voice Panel")->ActiveInHierarchy()) Say("i'm ready");
  }
  void Say(const std::string& phrase) {
    if (said_) return;
    said_ = true;
    quillfern::voice::SpeechRecognitionManager::Instance()->PhraseCompletedEvent.Invoke(phrase);
  }
  void Read(platform::Node& step, quillfern::velmora::BriefSequence& brief, const std::string& name) {
    if (scrolls.empty() || scrolls.back().first != name) scrolls.emplace_back(name, brief.TimesToScroll());
    if (brief.TimesScrolled() < brief.TimesToScroll()) {
      brief.ScrollDown();  // as the Down button's binding does
      return;
    }
    Press(step, "Next");
  }

  Session& session_;
  platform::Ref<platform::Node> pressed_;  // weak: a later step's node may reuse a freed address
  bool said_ = false;
  std::shared_ptr<const CardData> matched_;  // the statement last answered
};

TEST(DefaultScenario, RunsFromTheStartScreenToTheSurveyWhichQuits) {
  testing_support::TempFolder data;
  quillfern::session::SessionOptions options;
  options.contentDir = VELMORA_SOURCE_DIR "/content";
  options.dataDir = data.Path();
  options.maxGameSeconds = 600;
  Session session(options);
  ASSERT_TRUE(session.Start());
  Driver driver(session);
  session.BeforeFrame.Add([&] { driver.BeforeFrame(); });
  std::vector<std::string> started, ended;
  session.StepStarted.Add([&](const std::string& name, double) { started.push_back(name); });
  session.StepEnded.Add([&](const std::string& name, double) { ended.push_back(name); });
  HeadlessFrontend frontend;
  EXPECT_EQ(session.Run(frontend), EndReason::Quit);

  std::vector<std::string> steps = {"start",   "disclaimer", "view_mode", "calibration", "brief_intro",
                                    "Overheard", "Conversation", "brief_answer", "recording", "playback",
                                    "feedback", "card_quiz", "survey"};
  EXPECT_EQ(started, steps);
  steps.pop_back();  // the survey quits instead of ending
  EXPECT_EQ(ended, steps);
  EXPECT_EQ(driver.answered, 3);  // one press per question, each taken
  auto* avatars = quillfern::velmora::AvatarManager::Existing();
  ASSERT_TRUE(avatars && avatars->activeAvatar());
  EXPECT_EQ(avatars->activeAvatar()->GetNode().Name(), "Jun");
  auto* seat = dynamic_cast<quillfern::velmora::AvatarSeat*>(quillfern::velmora::VelmoraAbstractEnvironment::Instance()->seat.Get());
  ASSERT_NE(seat, nullptr);
  EXPECT_EQ(avatars->activeAvatar()->ik->pelvisTarget, seat->pelvisTarget);
  ASSERT_FALSE(driver.scrolls.empty());
  EXPECT_EQ(driver.scrolls.front().first, "brief_intro");
  EXPECT_GE(driver.scrolls.front().second, 1);  // the first brief is long enough to scroll

  std::ifstream log(data.Path() + "/analytics.jsonl");
  std::vector<std::string> events, expected;
  for (std::string line; std::getline(log, line);) {
    auto j = nlohmann::json::parse(line);
    if (j["event"].get<std::string>().rfind("sequence_", 0) == 0)
      events.push_back(j["event"].get<std::string>() + " " + j["params"]["sequence_name"].get<std::string>());
  }
  for (std::string name : steps) {
    if (name == "Overheard" || name == "Conversation") name[0] = char(std::tolower(name[0]));  // their scenes' steps
    expected.push_back("sequence_start " + name);
    expected.push_back("sequence_end " + name);
  }
  expected.push_back("sequence_start survey");
  EXPECT_EQ(events, expected);
}

}  // namespace
