// The run session: refusing content that does not load, the end conditions, the per-frame hook
// that comes before input is taken in, and the step events.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "flow/Sequence.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/input/Input.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "session/Session.h"
#include "support/TempFolder.h"

namespace {

using quillfern::session::EndReason;
using quillfern::session::HeadlessFrontend;
using quillfern::session::Session;
using quillfern::session::SessionOptions;
using testing_support::TempFolder;

// Both paths are relative to the content folder and must match the files the fixture writes.
const char* kProject = R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}], "defaultScenario": "scenarios/two.json"})";
// The scenario manager finds its sequence manager through this template path, so the fixture has
// to write the template under the same name.
const char* kScene = R"({"roots": [
  {"name": "Scenario Manager", "components": [{"type": "ScenarioManager", "fields": {
     "sequenceManagerTemplate": "templates/manager.json"}}]},
  {"name": "Environment", "components": [{"type": "VelmoraAbstractEnvironment"}]}]})";
// The "#" references point at nodes inside this same template, so renaming a node means changing
// them too. The fade time enters the step length expected below: a 1 s wait plus 2 × 0.25 s of
// fades makes 1.5 s before the extra frames.
const char* kManager = R"({"root": {"name": "Sequence Manager", "components": [{"type": "SequenceManager", "fields": {
  "screenFade": "#Sequence Manager/Fade:FennickScreenFade", "sequencesHolder": "#Sequence Manager"}}],
  "children": [{"name": "Fade", "components": [{"type": "FennickScreenFade", "fields": {"fadeTime": 0.25}}]}]}})";

// Writes a small, complete content tree that loads, so a test has to change only what it is about.
// The folders are fixture members and therefore outlive each session created in a test body.
struct SessionFixture : ::testing::Test {
  TempFolder content;
  TempFolder data;
  SessionFixture() {
    content.Write("project.json", kProject);
    content.Write("scenes/start.json", kScene);
    content.Write("templates/manager.json", kManager);
    content.Write("templates/one.json", R"({"root": {"name": "One", "components": [{"type": "Sequence", "fields": {"analyticsName": "one"}}]}})");
    // Without an analyticsName the step is reported under its node's name, which is why the
    // playback test expects "Unnamed" beside "one".
    content.Write("templates/unnamed.json", R"({"root": {"name": "Unnamed", "components": [{"type": "Sequence"}]}})");
    content.Write("scenarios/two.json", R"({"type": "Scenario", "fields": {"Sequences": ["templates/one.json", "templates/unnamed.json"]}})");
  }
  // Returns a new object on each call, so a test can alter its options without touching another
  // session's.
  SessionOptions Options() const {
    SessionOptions options;
    options.contentDir = content.Path();
    options.dataDir = data.Path();
    options.seed = 7;
    return options;
  }
};

TEST_F(SessionFixture, PlaysTheDefaultScenarioAndReportsEachStep) {
  Session session(Options());
  ASSERT_TRUE(session.Start());
  std::vector<std::string> seen;
  std::vector<double> times;
  // Both handlers append to the two lists together, so times[i] is the moment of seen[i].
  session.StepStarted.Add([&](const std::string& name, double t) { seen.push_back("start " + name), times.push_back(t); });
  session.StepEnded.Add([&](const std::string& name, double t) { seen.push_back("end " + name), times.push_back(t); });
  HeadlessFrontend frontend;
  EXPECT_EQ(session.Run(frontend), EndReason::ScenarioOver);
  EXPECT_EQ(seen, (std::vector<std::string>{"start one", "end one", "start Unnamed", "end Unnamed"}));
  // Fatal because the differences below index all four times.
  ASSERT_EQ(times.size(), 4u);
  // Each step: a frame, the 1 s intro wait, two quarter-second fades and a frame of timeline.
  EXPECT_NEAR(times[1] - times[0], 1.55, 0.05);
  EXPECT_NEAR(times[2] - times[1], 1.0, 0.02);  // the second between steps
  EXPECT_NEAR(times[3] - times[2], 1.55, 0.05);
  // Once the scenario is over there is no current step, and a further Step() returns false instead
  // of starting again.
  EXPECT_EQ(session.CurrentStep(), nullptr);
  EXPECT_FALSE(session.Step());
}

TEST_F(SessionFixture, StopsAtTheGameTimeLimit) {
  auto options = Options();
  // Two steps of about 1.55 s and the second between them make 4.1 s, so the limit falls well
  // inside the run.
  options.maxGameSeconds = 2.0;  // the scenario needs about 4 s
  Session session(options);
  ASSERT_TRUE(session.Start());
  HeadlessFrontend frontend;
  EXPECT_EQ(session.Run(frontend), EndReason::TimeLimit);
  EXPECT_NEAR(session.GameSeconds(), 2.0, 0.02);
}

// The inner block destroys the first session before the second is created, so the two never exist
// together.
TEST_F(SessionFixture, EndsWhenTheApplicationQuitsOrTheFrontendCloses) {
  {
    Session session(Options());
    ASSERT_TRUE(session.Start());
    session.BeforeFrame.Add([&] {
      // The hook runs on every frame, so the request is made on the first frame past 0.5 s; the
      // upper bound of 0.6 s shows that the run ends soon after it.
      if (session.GameSeconds() > 0.5) session.GetEngine().Quit();
    });
    HeadlessFrontend frontend;
    EXPECT_EQ(session.Run(frontend), EndReason::Quit);
    EXPECT_LT(session.GameSeconds(), 0.6);
  }
  struct ClosingFrontend : quillfern::session::Frontend {
    int frames = 0;
    // Counts before comparing: calls 1 to 3 return true and call 4 returns false. The frame count
    // of 3 below shows that the refused frame is not played.
    bool BeginFrame() override { return ++frames <= 3; }
    void EndFrame(double) override {}
  } closing;
  Session session(Options());
  ASSERT_TRUE(session.Start());
  EXPECT_EQ(session.Run(closing), EndReason::FrontendClosed);
  EXPECT_EQ(session.GetEngine().TimeState().frameCount, 3u);
}

TEST_F(SessionFixture, InputQueuedBeforeTheFrameIsSeenInThatFrame) {
  Session session(Options());
  ASSERT_TRUE(session.Start());
  bool queued = false, seenDown = false;
  std::uint64_t queuedFrame = 0, seenFrame = 0;
  session.BeforeFrame.Add([&] {
    // Queues the key a single time, so the recorded frame number belongs to the one press.
    if (queued) return;
    session.GetEngine().GetInput().QueueKeyDown(platform::Key::Space);
    queued = true;
    // The hook comes before the frame is counted, so the frame about to run has the next number: a
    // count of 0 here means frame 1.
    queuedFrame = session.GetEngine().TimeState().frameCount + 1;
  });
  // The game-time bound ends the loop when the key never shows up, and the assertion after it then
  // reports that.
  while (!seenDown && session.GameSeconds() < 1.0) {
    session.Step();
    if (session.GetEngine().GetInput().GetKeyDown(platform::Key::Space)) {
      seenDown = true;
      seenFrame = session.GetEngine().TimeState().frameCount;
    }
  }
  ASSERT_TRUE(seenDown);
  EXPECT_EQ(seenFrame, queuedFrame);
}

// One file of the working content is replaced by this text; the rest stays valid, so the refusal
// comes from that file.
struct BadContentCase {
  const char* name;
  const char* file;
  const char* text;
  const char* fragment;  // printed, together with the name of the broken file
};

// Uses WithParamInterface, not TestWithParam, because the fixture already derives from
// ::testing::Test and a second such base would make it ambiguous.
class SessionRefuses : public SessionFixture, public ::testing::WithParamInterface<BadContentCase> {};

TEST_P(SessionRefuses, ContentThatDoesNotLoadAndPrintsTheProblem) {
  // Must come before the session starts, as it overwrites what the fixture wrote.
  content.Write(GetParam().file, GetParam().text);
  Session session(Options());
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(session.Start());
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(printed.find(GetParam().fragment), std::string::npos) << printed;
  EXPECT_NE(printed.find(GetParam().file), std::string::npos) << printed;
  // A session that refused to start must also refuse to step.
  EXPECT_FALSE(session.Step());
}

// The numeric cases are valid JSON syntax with unusable values. 1e400 is beyond a double's maximum
// of about 1.8e308. 9223372036854775807 has its low 32 bits all set, so cutting it to a 32-bit int
// would give -1. At 1e12 ticks per second, a frame of 0.01 s would owe ten billion ticks.
INSTANTIATE_TEST_SUITE_P(
    Cases, SessionRefuses,
    ::testing::Values(
        BadContentCase{"MissingTemplate", "scenarios/two.json",
                       R"({"type": "Scenario", "fields": {"Sequences": ["templates/gone.json"]}})", "templates/gone.json"},
        BadContentCase{"BrokenScene", "scenes/start.json", R"({"roots": [)", "scenes/start.json"},
        BadContentCase{"NoScenes", "project.json", R"({"scenes": []})", "start scene"},
        BadContentCase{"TemplateInstancingItself", "templates/one.json",
                       R"({"root": {"name": "One", "children": [{"instance": "templates/one.json"}]}})", "instances itself"},
        BadContentCase{"NumberBeyondADouble", "scenarios/two.json",
                       R"({"type": "Scenario", "fields": {"DisclaimerSeconds": 1e400, "Sequences": []}})", "out of range"},
        BadContentCase{"SecondsThatWouldWrapToMinusOne", "scenarios/two.json",
                       R"({"type": "Scenario", "fields": {"DisclaimerSeconds": 9223372036854775807, "Sequences": []}})",
                       "/fields/DisclaimerSeconds: expected an integer in 0..3600"},
        BadContentCase{"TickRateThatWouldNeverCatchUp", "project.json",
                       R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}], "fixedTickRate": 1e12})",
                       "/fixedTickRate: expected a number of ticks per second in 1..1000"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SessionFixture, HeadlessMicrophoneHearsTheGivenFileOrSilence) {
  {
    auto options = Options();
    options.micFile = VELMORA_SOURCE_DIR "/content/audio/default-interaction.wav";
    Session session(options);
    ASSERT_TRUE(session.Start());
    ASSERT_TRUE(session.Microphone());
    EXPECT_TRUE(session.Microphone()->IsPlaying());  // waits for the first capture
  }
  auto options = Options();
  // Starts like a WAV file but has no valid header after that. Unlike broken content, an
  // unreadable microphone file is only reported, and the session still starts.
  options.micFile = content.Write("not-audio.wav", "RIFF but not really");
  Session session(options);
  ::testing::internal::CaptureStderr();
  ASSERT_TRUE(session.Start());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("the microphone hears silence"), std::string::npos);
  ASSERT_TRUE(session.Microphone());
  // The device exists even without usable audio, so callers get a silent microphone and not a null
  // one.
  EXPECT_FALSE(session.Microphone()->IsPlaying());
}

TEST_F(SessionFixture, TakesItsDevicesOutOfTheEngineBeforeFreeingIt) {
  // Created before the session and read after the inner block, because the message would be logged
  // while the session is being destroyed.
  platform::LogCapture log;
  {
    Session session(Options());
    ASSERT_TRUE(session.Start());
    session.Step();
  }
  EXPECT_FALSE(log.ContainsFragment("systems still in its frame"));
}

TEST_F(SessionFixture, RefusesAScenarioThatCannotBeReadAsAFile) {
  struct Case {
    std::string name;
    std::string fragment;
  };
  // A directory with a scenario's file name: the path exists but cannot be read as a file.
  std::filesystem::create_directories(content.Path() + "/scenarios/folder.json");
  // The second name is far longer than the 255 bytes that common file systems allow for one name,
  // so opening it fails with the system's own error text.
  const Case cases[] = {{"folder", "is a folder"}, {std::string(5000, 'a'), "File name too long"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fragment);
    auto options = Options();
    options.scenarioName = c.name;
    Session session(options);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(session.Start());
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // The output may repeat the 5000-character name, so a failure shows only its beginning.
    EXPECT_NE(printed.find(c.fragment), std::string::npos) << printed.substr(0, 300);
  }
}

TEST_F(SessionFixture, RefusesAScenarioNameThatIsNotAPlainName) {
  auto options = Options();
  // The name is refused for its form, with the same message the run command prints for a path
  // given as scenario.
  options.scenarioName = "../../etc/passwd";
  Session session(options);
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(session.Start());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("takes a scenario name"), std::string::npos);
}

}  // namespace
