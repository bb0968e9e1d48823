// `velmora demo`: the default scenario played by the default trainee reaches its last step,
// chooses the first body by gaze, passes the voice check, holds the conversation and plays the
// card quiz through the real recogniser, logs every step's start and end in scenario order, and
// sends the feedback on the answer and the survey's answers. The headset trainee and the
// try-again trainee hold the conversation by gaze and by its hotkeys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "autopilot/ScenarioNames.h"
#include "cardgame/VelmoraCsvLoader.h"
#include "core/JsonStringList.h"
#include "core/TextUtils.h"
#include "platform/audio/WavDecoder.h"
#include "platform/speech/EditDistance.h"
#include "platform/settings/Paths.h"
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

std::vector<nlohmann::json> Events(const std::string& file) {
  std::vector<nlohmann::json> events;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    auto json = nlohmann::json::parse(line, nullptr, false);
    if (!json.is_discarded()) events.push_back(std::move(json));
  }
  return events;
}

std::vector<StepEvent> StepEvents(const std::vector<nlohmann::json>& events) {
  std::vector<StepEvent> steps;
  for (const auto& json : events) {
    const std::string name = json.value("event", "");
    if (name == "sequence_start" || name == "sequence_end") steps.push_back({name, json["params"].value("sequence_name", "")});
  }
  return steps;
}

// The events called `name`, in order.
std::vector<nlohmann::json> Named(const std::vector<nlohmann::json>& events, const std::string& name) {
  std::vector<nlohmann::json> found;
  for (const auto& json : events)
    if (json.value("event", "") == name) found.push_back(json);
  return found;
}

std::string TrueOrFalse(bool value) { return value ? "True" : "False"; }

// The shipped cards' behaviours in file order, read by the experience's own loader.
std::vector<std::string> ShippedBehaviours() {
  platform::Paths::SetContentFolder(VELMORA_SOURCE_DIR "/content");
  platform::Engine engine;
  auto& loader = engine.CreateScene("Cards").CreateRoot("Loader").AddComponent<VelmoraCsvLoader>();
  engine.RunUntil([&] { return loader.GetCards().has_value(); }, 1.0);
  std::vector<std::string> behaviours;
  for (const auto& card : loader.GetCards().value_or(std::vector<std::shared_ptr<const CardData>>{}))
    behaviours.push_back(card->Behaviour());
  return behaviours;
}

// A behaviour as the recogniser writes what it heard: lower case, without punctuation.
std::string AsHeard(const std::string& behaviour) {
  std::string heard;
  for (char c : quillfern::util::TextUtils::ToLower(behaviour))
    if (c != ',' && c != '.') heard += c;
  return heard;
}

// The phrases of the `heard "..."` accounts in a step's line, in order.
// Every quoted text after `verb` in a step's line ("heard", "said").
std::vector<std::string> QuotedAfter(const std::string& line, const std::string& verb) {
  std::vector<std::string> heard;
  const std::string mark = verb + " \"";
  for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at)) {
    at += mark.size();
    heard.push_back(line.substr(at, line.find('"', at) - at));
  }
  return heard;
}

std::vector<std::string> HeardIn(const std::string& line) { return QuotedAfter(line, "heard"); }

// The card quiz's line: every statement answered by voice in file order, after one answer that
// belongs to another card, and nothing left undone or timed out.
void ExpectQuizPlayedByVoice(const std::string& text) {
  const std::vector<std::string> behaviours = ShippedBehaviours();
  ASSERT_GE(behaviours.size(), 4u);
  const std::string quiz = LineWith(text, " card_quiz ");
  const std::vector<std::string> heard = HeardIn(quiz);
  ASSERT_EQ(heard.size(), behaviours.size() + 1) << quiz;
  EXPECT_NE(heard[0], AsHeard(behaviours[0])) << quiz;
  EXPECT_NE(std::find_if(behaviours.begin(), behaviours.end(), [&](const auto& b) { return AsHeard(b) == heard[0]; }),
            behaviours.end())
      << quiz;
  for (size_t i = 0; i < behaviours.size(); ++i) EXPECT_EQ(heard[i + 1], AsHeard(behaviours[i])) << quiz;
  const size_t after = text.find(quiz) + quiz.size() + 1;
  EXPECT_NE(text.compare(after, 8, "      ! "), 0) << text;
}

// The conversation's line holds `accounts` in this order (every part's answer among them) and
// nothing left undone or timed out.
void ExpectConversation(const std::string& text, const std::vector<std::string>& accounts) {
  const std::string line = LineWith(text, " Conversation ");
  size_t at = 0;
  for (const std::string& account : accounts) {
    const size_t found = line.find(account, at);
    ASSERT_NE(found, std::string::npos) << "no " << account << " after column " << at << " in\n" << line;
    at = found + account.size();
  }
  const size_t after = text.find(line) + line.size() + 1;
  EXPECT_NE(text.compare(after, 8, "      ! "), 0) << text;
}

// The accounts of the conversation as its trainees hold it: the first and third question right,
// the second wrong first, with its explanation read, then right.
std::vector<std::string> ConversationAccounts(const std::string& wrongBy, const std::string& dismissedBy,
                                              const std::string& rightBy) {
  return {"answered part 1 right with \"Come and sit down with me.",
          "answered part 2 wrong with \"Why didn't you",
          wrongBy,
          "waited until \"Explanation\" showed",
          dismissedBy,
          "answered part 2 right with \"That sounds like it really hurt.",
          rightBy,
          "answered part 3 right with \"What would help you most at the moment?\""};
}

// The feedback scored the figures the summary reports for the scenario record and sent them
// once; then the survey sent one answer per question, in order.
void ExpectFeedbackThenSurveyAnswers(const std::string& text, const std::vector<nlohmann::json>& events) {
  const auto analyses = Named(events, "response_analysis");
  ASSERT_EQ(analyses.size(), 1u) << text;
  const auto& params = analyses[0]["params"];
  double responseTime = -1, eyeContact = -1;
  int words = -1;
  char wrong[8] = "";
  const std::string figures = LineWith(text, " listening words, ");
  ASSERT_EQ(std::sscanf(figures.c_str(), " response time %lf s, eye contact %lf s, %d listening words, %7s", &responseTime,
                        &eyeContact, &words, wrong),
            4)
      << text;
  EXPECT_NEAR(params["response_time"].get<double>(), responseTime, 0.005);
  // Printed to a hundredth of a second: too close to the threshold to tell from the print.
  if (std::abs(eyeContact - 0.8 * responseTime) > 0.02) {
    EXPECT_EQ(params["eye_contact"], TrueOrFalse(eyeContact >= 0.8 * responseTime)) << text;
  }
  EXPECT_EQ(params["active_listening_words"], TrueOrFalse(words >= 3)) << text;
  EXPECT_EQ(params["considerate_questions"], TrueOrFalse(std::string(wrong) == "no")) << text;
  const std::string heard = LineWith(text, "answer heard: ");
  const std::string transcript = heard.substr(heard.find('"') + 1, heard.rfind('"') - heard.find('"') - 1);
  EXPECT_EQ(params["calling_by_name"], TrueOrFalse(quillfern::util::TextUtils::OccurrencesInString("marla", transcript) >= 1))
      << text;

  // Then one answer per survey question, in order, each with the tapped answer's label.
  size_t analysis = 0, first = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    if (events[i]["event"] == "response_analysis") analysis = i;
    if (events[i]["event"] == "survey_answer" && first == 0) first = i;
  }
  const auto answers = Named(events, "survey_answer");
  ASSERT_EQ(answers.size(), 3u) << text;
  EXPECT_LT(analysis, first);
  const char* labels[] = {"Very", "Somewhat", "Very"};
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i]["params"].value("question_number_" + std::to_string(i + 1), ""), labels[i]) << answers[i].dump();
  EXPECT_NE(text.find("feedback: response_time"), std::string::npos) << text;
}


// What the recogniser heard in one visit of the recording step: its `heard "..."` accounts,
// each followed by ". ", as the step keeps them.
std::string AnswerAsHeard(const std::string& recordingLine) {
  std::string text;
  for (const std::string& phrase : HeardIn(recordingLine)) text += phrase + ". ";
  return text.empty() ? text : text.substr(0, text.size() - 1);
}

// How many entries of the shipped listening-word list occur in `text`.
int ListeningWordsIn(const std::string& text) {
  std::ifstream in(VELMORA_SOURCE_DIR "/content/General/listeningWords.json");
  std::stringstream json;
  json << in.rdbuf();
  std::vector<std::string> words, used;
  std::string error;
  EXPECT_TRUE(quillfern::core::JsonStringList::Parse(json.str(), words, error)) << error;
  return int(std::count_if(words.begin(), words.end(), [&](const std::string& word) {
    return quillfern::util::TextUtils::OccurrencesInString(word, text) > 0;
  }));
}

// The figures the summary reports for the answer.
struct AnswerFigures {
  double responseTime = -1, eyeContact = -1;
  int words = -1;
};

AnswerFigures FiguresOf(const std::string& text) {
  AnswerFigures figures;
  const std::string line = LineWith(text, " listening words, ");
  EXPECT_EQ(std::sscanf(line.c_str(), " response time %lf s, eye contact %lf s, %d listening words", &figures.responseTime,
                        &figures.eyeContact, &figures.words),
            3)
      << text;
  return figures;
}

// The answer as stored: the words the recogniser heard, their listening words, and a
// "recording.wav" of 16-bit PCM as long as the response time within one half-second block
// (and the frame in which the block was taken).
void ExpectAnswerStoredAsHeard(const std::string& text, const std::string& dataFolder) {
  const std::string recording = LineWith(text, " recording   ");
  const std::string heard = AnswerAsHeard(recording);
  EXPECT_NE(heard.find("marla"), std::string::npos) << recording;
  EXPECT_NE(LineWith(text, "answer heard: \"" + heard + "\""), "") << text;
  const AnswerFigures figures = FiguresOf(text);
  EXPECT_EQ(figures.words, ListeningWordsIn(heard));
  EXPECT_GE(figures.words, 3);
  EXPECT_GE(figures.responseTime, 35.0);
  EXPECT_LE(figures.responseTime, 50.0);
  // What was said stands beside it, with the word errors between the two: flite's voices are
  // heard with about one word in twenty wrong.
  std::string said;
  for (const std::string& sentence : QuotedAfter(recording, "said")) said += (said.empty() ? "" : " ") + sentence;
  EXPECT_NE(LineWith(text, "answer said:  \"" + said + "\""), "") << text;
  int errors = -1, words = -1;
  EXPECT_EQ(std::sscanf(LineWith(text, "word errors of the answer heard: ").c_str(),
                        " word errors of the answer heard: %d of %d words said", &errors, &words),
            2)
      << text;
  EXPECT_EQ(words, int(platform::speech::SpokenWords(said).size()));
  EXPECT_GE(errors, 0);
  EXPECT_LE(errors, words / 5) << text;
  std::ifstream in(dataFolder + "/recording.wav", std::ios::binary);
  std::string header(44, '\0');
  in.read(header.data(), 44);
  EXPECT_EQ(header.substr(0, 4), "RIFF");
  EXPECT_EQ(header[20] | header[21] << 8, 1) << "PCM";
  EXPECT_EQ(header[34] | header[35] << 8, 16) << "bits per sample";
  const auto decoded = platform::WavDecoder::LoadWavFile(dataFolder + "/recording.wav");
  ASSERT_TRUE(decoded.clip) << decoded.error;
  EXPECT_NEAR(double(decoded.clip->LengthFrames()) / decoded.clip->Frequency(), figures.responseTime, 0.5 + 2.0 / 72);
}

// The playback step replays the recorded motion, which runs from the start of the answer to the
// fade after it, as the response time does: the step lasts that long, then fades out. Its line
// reads "<n> playback <start> s -> <end> s", from the frame it is made to its end.
void ExpectPlaybackAsLongAsTheMotion(const std::string& line, double responseTime) {
  int index = -1;
  double start = -1, end = -1;
  ASSERT_EQ(std::sscanf(line.c_str(), " %d playback %lf s -> %lf s", &index, &start, &end), 3) << line;
  EXPECT_NEAR(end - start, responseTime + 0.5, 0.25) << line;
}

// The summary's playback lines, in the order the steps ran.
std::vector<std::string> PlaybackLines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = text.find(" playback "); at != std::string::npos; at = text.find(" playback ", at + 1))
    lines.push_back(LineWith(text.substr(text.rfind('\n', at) + 1), " playback "));
  return lines;
}

}  // namespace

TEST(Demo, PassesTheVoiceCheckPlaysTheQuizByVoiceReachesTheLastStepLogsEveryStepInOrderAndTheFeedbackAndSurvey) {
  testing_support::TempFolder data;
  const Output out = RunVelmora("demo --data " + data.Path());
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_NE(out.text.find("run ended (quit), the last step was reached"), std::string::npos) << out.text;

  // The calibration: the first body chosen by gaze, announced once by its name, and the voice
  // check ended only on its phrase, which the recogniser heard; nothing went wrong there.
  const std::string check = LineWith(out.text, " calibration ");
  EXPECT_NE(check.find("gazed at \"Choose Jun\"; "), std::string::npos) << out.text;
  EXPECT_NE(check.find("said \"I'm ready\"; heard \"i'm ready\""), std::string::npos) << out.text;
  const size_t after = out.text.find(check) + check.size() + 1;
  EXPECT_NE(out.text.compare(after, 8, "      ! "), 0) << out.text;
  ExpectQuizPlayedByVoice(out.text);
  const auto selections = Named(Events(data.Path() + "/analytics.jsonl"), "select_avatar");
  ASSERT_EQ(selections.size(), 1u) << out.text;
  EXPECT_EQ(selections[0]["params"], nlohmann::json({{"avatar_name", "Jun"}}));

  // The conversation by voice, gaze and tap; the wrong pick reached the scenario record.
  // The first and third by voice: accepted once the trainee has said it, as the recogniser hears it.
  ExpectConversation(out.text, {"said \"Come and sit down with me. Tell me what has been going on.\"", "answered part 1 right",
                                "heard \"come and sit down with me tell me what has been going on\""});
  ExpectConversation(out.text, ConversationAccounts("gazed at \"Option 1\"", "tapped \"Got It\"", "tapped \"Option 2\""));
  ExpectConversation(out.text, {"said \"What would help you most at the moment?\"", "answered part 3 right",
                                "heard \"what would help you most at the moment\""});
  EXPECT_NE(out.text.find("listening words, a wrong question chosen"), std::string::npos) << out.text;

  // Every step of the default scenario started and ended, in scenario order; the survey, last,
  // quits the application instead of ending.
  platform::Engine engine;
  platform::ContentErrors errors;
  auto content = platform::Content::Open(VELMORA_SOURCE_DIR "/content", errors);
  ASSERT_TRUE(content);
  std::vector<std::string> problems;
  const auto names = quillfern::autopilot::ReadScenarioNames(*content, content->GetProject().defaultScenario, problems);
  ASSERT_TRUE(problems.empty()) << problems[0];
  ASSERT_EQ(names.steps.back().names.back(), "survey");
  const auto events = Events(data.Path() + "/analytics.jsonl");
  const auto steps = StepEvents(events);
  ASSERT_EQ(steps.size(), 2 * names.steps.size() - 1) << out.text;
  for (size_t i = 0; i < steps.size(); ++i) {
    const std::string& step = names.steps[i / 2].names.back();
    EXPECT_EQ(steps[i].event, i % 2 == 0 ? "sequence_start" : "sequence_end") << i;
    EXPECT_EQ(steps[i].step, step) << i;
  }
  ExpectFeedbackThenSurveyAnswers(out.text, events);
  ExpectAnswerStoredAsHeard(out.text, data.Path());
  const auto playbacks = PlaybackLines(out.text);
  ASSERT_EQ(playbacks.size(), 1u) << out.text;
  ExpectPlaybackAsLongAsTheMotion(playbacks[0], FiguresOf(out.text).responseTime);
}

TEST(Demo, HeadsetTraineeGazesItsWayThroughTheDefaultScenario) {
  testing_support::TempFolder data;
  const Output out = RunVelmora("run --headless --content " VELMORA_SOURCE_DIR "/content --data " + data.Path() +
                                " --autopilot " VELMORA_SOURCE_DIR "/content/autopilot/headset-trainee.json");
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_NE(LineWith(out.text, " view_mode ").find("gazed at \"Viewer Headset\""), std::string::npos) << out.text;
  EXPECT_NE(LineWith(out.text, " brief_intro ").find("gazed at \"Next\""), std::string::npos) << out.text;
  ExpectConversation(out.text, ConversationAccounts("gazed at \"Option 1\"", "gazed at \"Got It\"", "gazed at \"Option 2\""));
  EXPECT_EQ(out.text.find("      ! "), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("the last step was reached"), std::string::npos) << out.text;
}

TEST(Demo, TryAgainTraineeAnswersTwiceAndEachTakeIsScoredAfterItsOwnRecording) {
  testing_support::TempFolder data;
  const Output out = RunVelmora("run --headless --content " VELMORA_SOURCE_DIR "/content --data " + data.Path() +
                                " --autopilot " VELMORA_SOURCE_DIR "/content/autopilot/try-again-trainee.json");
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_EQ(out.text.find("      ! "), std::string::npos) << out.text;
  EXPECT_NE(LineWith(out.text, " feedback ").find("tapped \"Try Again\""), std::string::npos) << out.text;
  ExpectConversation(out.text, {"answered part 1 right", "pressed 1", "answered part 2 wrong", "pressed 1",
                                "waited until \"Explanation\" showed", "pressed tab", "answered part 2 right", "pressed 2",
                                "passed part 3 with the next key", "pressed tab"});

  // The run goes back to the answer's brief once: the answer, its playback and its feedback come twice.
  std::vector<std::string> order;
  for (const auto& event : Events(data.Path() + "/analytics.jsonl")) {
    const std::string name = event["event"];
    if (name == "sequence_start") order.push_back(event["params"]["sequence_name"]);
    if (name == "sequence_end" && event["params"]["sequence_name"] == "recording") order.push_back("recorded");
    if (name == "response_analysis" || name == "survey_answer") order.push_back(name);
  }
  const std::vector<std::string> take = {"brief_answer", "recording", "recorded", "playback", "feedback", "response_analysis"};
  std::vector<std::string> expected = take;
  expected.insert(expected.end(), take.begin(), take.end());
  for (const char* rest : {"card_quiz", "survey", "survey_answer", "survey_answer", "survey_answer"}) expected.push_back(rest);
  const auto from = std::find(order.begin(), order.end(), "brief_answer");
  ASSERT_NE(from, order.end()) << out.text;
  EXPECT_EQ(std::vector<std::string>(from, order.end()), expected) << out.text;

  // Each take is scored on its own words and gaze: the first, short and looking at the floor,
  // misses the name, the listening words, the length and the eye contact, which the chosen
  // body's eyes measure; the second, facing Marla, meets them.
  const auto analyses = Named(Events(data.Path() + "/analytics.jsonl"), "response_analysis");
  ASSERT_EQ(analyses.size(), 2u);
  std::vector<std::string> takes;
  for (size_t at = out.text.find(" recording   "); at != std::string::npos; at = out.text.find(" recording   ", at + 1))
    takes.push_back(AnswerAsHeard(LineWith(out.text.substr(at), " recording   ")));
  ASSERT_EQ(takes.size(), 2u) << out.text;
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE("take " + std::to_string(i + 1) + ": " + takes[i]);
    const auto& params = analyses[i]["params"];
    const bool named = quillfern::util::TextUtils::OccurrencesInString("marla", takes[i]) >= 1;
    EXPECT_EQ(params["calling_by_name"], TrueOrFalse(named));
    EXPECT_EQ(params["active_listening_words"], TrueOrFalse(ListeningWordsIn(takes[i]) >= 3));
    EXPECT_EQ(named, i == 1);
    EXPECT_EQ(params["response_time"].get<double>() >= 30.0, i == 1) << params["response_time"];
    EXPECT_EQ(params["eye_contact"], TrueOrFalse(i == 1));
  }
  EXPECT_NEAR(analyses[1]["params"]["response_time"].get<double>(), FiguresOf(out.text).responseTime, 0.005);
  // Each playback replays its own take's motion: the second take's replaces the first's.
  const auto playbacks = PlaybackLines(out.text);
  ASSERT_EQ(playbacks.size(), 2u) << out.text;
  for (size_t i = 0; i < 2; ++i) ExpectPlaybackAsLongAsTheMotion(playbacks[i], analyses[i]["params"]["response_time"].get<double>());
  ExpectAnswerStoredAsHeard(out.text.substr(out.text.find(" recording   ", out.text.find(" recording   ") + 1) - 3), data.Path());
}
