// A run's part of the history: the run is stored when it starts, each take the recording step
// finishes is stored with its figures, its criteria and its own audio file, and a run without a
// usable history goes on, saying so once.
#include <gtest/gtest.h>

#include <filesystem>

#include "feedback/AnswerScore.h"
#include "flow/Scenario.h"
#include "history/RunHistory.h"
#include "platform/audio/WavDecoder.h"
#include "platform/log/Log.h"
#include "recording/AnswerTimeline.h"
#include "support/TempFolder.h"

namespace {

using quillfern::persistence::HistoryDatabase;
using quillfern::persistence::RunHistory;
using quillfern::velmora::AnswerFrames;
using quillfern::velmora::AnswerTimeline;
using quillfern::velmora::Scenario;
namespace fs = std::filesystem;

// Scenario records made here are turned into stored takes in two ways: directly through TakeOf,
// which needs no run, and through a living RunHistory that hears the static TakeFinished event.
// Such a run has to exist before the event is invoked, and it stops storing once destroyed. The
// results are then read back from the temporary folder through a separately opened database and
// the audio files. Each record carries the same thresholds and a two-second mono clip of 44100
// frames, so a test changes only the figures it is about.
Scenario Answered(const std::string& text, float seconds, float eyeContact, int listeningWords) {
  Scenario scenario;
  scenario.SetAssetPath("scenarios/default.json");
  scenario.TimesToUseName = 1;
  scenario.MinResponseTime = 30.0f;
  scenario.MinEyeContactTimePercentage = 0.8f;
  scenario.MinActiveListeningWords = 3;
  scenario.recordingText = text;
  scenario.responseTime = seconds;
  scenario.eyeTrackingTime = eyeContact;
  scenario.numListeningWords = listeningWords;
  scenario.recording = platform::AudioClip::FromSamples("answer", std::vector<float>(22050 * 2, 0.25f), 1, 22050);
  return scenario;
}

TEST(RunHistory, TheFiguresOfATakeComeFromItsScenarioRecord) {
  struct Case {
    const char* name;
    Scenario scenario;
    int fillers;
    int nameUses;
    float wordsPerMinute;
    float eyeShare;
  };
  // The expected rates come from counting words: the first text has 11 in 40 s, and 11 / 40 * 60 =
  // 16.5, with 36 of 40 s of eye contact giving 0.9. The second has 9 words in 30 s, which gives
  // 18, and six of them are fillers while "summer" is not. An answer of zero seconds must give
  // zeros and not a division by zero, and 12 s of contact in a 10 s answer is capped at 1.
  const std::vector<Case> cases = {
      {"a good answer", Answered("marla. i hear you. i will support you. thank you marla.", 40.0f, 36.0f, 3), 0, 2, 16.5f, 0.9f},
      {"hesitations as the recogniser writes them", Answered("um i uh think. um. er hmm. ah. summer", 30.0f, 6.0f, 0), 6, 0, 18.0f,
       0.2f},
      {"a filler inside a word is no filler", Answered("umbrella. uhuh. hummus", 60.0f, 0.0f, 0), 0, 0, 3.0f, 0.0f},
      {"no answer at all", Answered("", 0.0f, 0.0f, 0), 0, 0, 0.0f, 0.0f},
      {"more eye contact than answer reads as all of it", Answered("marla", 10.0f, 12.0f, 0), 0, 1, 6.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto take = RunHistory::TakeOf(c.scenario, 3);
    EXPECT_EQ(take.number, 3);
    EXPECT_EQ(take.fillerWords, c.fillers);
    EXPECT_EQ(take.nameUses, c.nameUses);
    EXPECT_FLOAT_EQ(take.wordsPerMinute, c.wordsPerMinute);
    EXPECT_FLOAT_EQ(take.eyeContactShare, c.eyeShare);
    EXPECT_EQ(take.transcript, c.scenario.recordingText);
    const auto score = quillfern::velmora::AnswerScore::Of(c.scenario, true);
    // Criteria are compared index by index, so the stored order has to stay the order of
    // AnswerScore.
    for (int i = 0; i < quillfern::velmora::AnswerScore::COUNT; ++i) EXPECT_EQ(take.met[i], score.Met(i)) << "criterion " << i;
    EXPECT_FLOAT_EQ(take.minEyeContactShare, 0.8f);
    EXPECT_EQ(take.minListeningWords, 3);
  }
}

TEST(RunHistory, EachFinishedTakeIsStoredWithItsOwnAudioAndTheRunItsEnd) {
  testing_support::TempFolder data;
  std::optional<std::int64_t> session;
  // This answer fails everything: no name, 12 of 30 s, a twelfth of the time in eye contact, no
  // listening words, and wrong picks.
  Scenario first = Answered("oh everyone has bad weeks", 12.0f, 1.0f, 0);
  first.wrongAnswerWasSelected = true;
  first.wrongAnswers = 2;
  // Name, length and listening words pass here. Eye contact is 30 / 41, about 0.73, which is under
  // 0.8, and the wrong picks fail too, leaving three criteria met.
  Scenario second = Answered("marla thank you, i hear you and i will help and support you", 41.0f, 30.0f, 4);
  second.wrongAnswerWasSelected = true;
  second.wrongAnswers = 2;
  // Three seconds instead of two, so the frame counts differ (66150 against 44100) and a take that
  // got the other's audio would show.
  second.recording = platform::AudioClip::FromSamples("again", std::vector<float>(22050 * 3, -0.5f), 1, 22050);
  {
    // The scenario path is left empty, so the session can learn its scenario only from a take's
    // asset path. Leaving this block destroys the run, and the end time is looked for only after
    // that.
    RunHistory run(data.Path(), VELMORA_SOURCE_DIR "/content", "");
    session = run.SessionId();
    ASSERT_TRUE(session);
    AnswerTimeline::TakeFinished().Invoke(first, AnswerFrames{});
    AnswerTimeline::TakeFinished().Invoke(second, AnswerFrames{});
    // Takes is read straight after the events, so storing has to be finished by the time Invoke
    // returns.
    EXPECT_EQ(run.Takes(), 2);
    EXPECT_EQ(run.ReportPath(), data.Path() + "/reports/session-" + std::to_string(*session) + ".html");
    EXPECT_TRUE(fs::exists(run.ReportPath())) << "the page is there before the run ends";
  }
  AnswerTimeline::TakeFinished().Invoke(first, AnswerFrames{});  // after the run: not stored

  std::string problem;
  auto history = HistoryDatabase::Open(data.Path() + "/history.db", problem);
  ASSERT_TRUE(history) << problem;
  const auto stored = history->Session(*session);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->scenario, "scenarios/default.json") << "the start scene's scenario, named by its first take";
  EXPECT_NE(stored->endedAt, "");
  // Three takes were announced in all; the size of two shows that the one after the run was left
  // out.
  const auto takes = history->Takes(*session);
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[0].transcript, first.recordingText);
  EXPECT_EQ(takes[0].wrongAnswers, 2);
  EXPECT_EQ(takes[0].MetCount(), 0);
  EXPECT_EQ(takes[1].number, 2);
  EXPECT_EQ(takes[1].MetCount(), 3) << "the wrong picks and its 30 of 41 s of eye contact fail";
  const std::vector<std::pair<std::string, int>> audio = {{takes[0].audioPath, 22050 * 2}, {takes[1].audioPath, 22050 * 3}};
  for (const auto& [path, frames] : audio) {
    SCOPED_TRACE(path);
    EXPECT_TRUE(path.starts_with("takes/session-" + std::to_string(*session) + "-take-"));
    // Stored audio paths are relative to the data folder, so the folder has to be put in front
    // before loading.
    const auto decoded = platform::WavDecoder::LoadWavFile(data.Path() + "/" + path);
    ASSERT_TRUE(decoded.clip) << decoded.error;
    EXPECT_EQ(decoded.clip->LengthFrames(), frames) << "each take keeps its own audio";
  }
  EXPECT_NE(takes[0].audioPath, takes[1].audioPath);
}

TEST(RunHistory, ARunWithoutAUsableHistoryGoesOnAndSaysSoOnce) {
  testing_support::TempFolder data;
  // The unreadable database has to be in place before the run is built, so that opening it fails.
  data.Write("history.db", "not a database at all");
  // The capture starts before the run and outlives it, so the single expected line covers the
  // run's start, its take and its end.
  platform::LogCapture log;
  {
    RunHistory run(data.Path(), VELMORA_SOURCE_DIR "/content", "scenarios/default.json");
    EXPECT_FALSE(run.SessionId());
    Scenario take = Answered("marla", 31.0f, 30.0f, 3);
    // The take is announced although there is no session: it must be passed over without an error,
    // a count or a second notice.
    AnswerTimeline::TakeFinished().Invoke(take, AnswerFrames{});
    EXPECT_EQ(run.Takes(), 0);
  }
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].text.find("This run keeps no history."), std::string::npos) << lines[0].text;
  EXPECT_FALSE(fs::exists(data.Path() + "/takes")) << "no audio kept for a take that no history holds";
}

}  // namespace
