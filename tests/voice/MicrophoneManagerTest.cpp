// The answer recorder on a file-fed microphone: the silence stop, the shortened clip, the file it
// writes, the scenario it fills and its level.
#include <gtest/gtest.h>

#include <filesystem>

#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/audio/WavDecoder.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "support/TempFolder.h"
#include "voice/MicrophoneManager.h"

namespace {

using platform::AudioClip;
using platform::AudioClipPtr;
using quillfern::velmora::MicrophoneManager;
using quillfern::velmora::Scenario;
using quillfern::velmora::ScenarioManager;

// Feeds constant loud or quiet sound to a simulated microphone, lets the engine step the recorder,
// and checks the clip, the file and the scenario it leaves behind. The tests reason in simulated
// time: 72 engine frames a second and 8000 samples a second, so about 111 samples arrive per
// engine frame. The level is worked out over a window of 400 samples, or 50 ms, and two seconds of
// low level end a take when the silence stop is on. SetUp puts both managers on one node and
// counts the stop events that the tests compare.
constexpr int kRate = 8000;
// Amplitudes: 0.01 gives level 0.02 (silence), 0.5 gives 50.
constexpr float kQuiet = 0.01f;
constexpr float kLoud = 0.5f;

// The sample count is cut to a whole number, so 0.2 seconds gives 1600 samples.
AudioClipPtr Constant(float value, double seconds) {
  return AudioClip::FromSamples("fed", std::vector<float>(size_t(seconds * kRate), value), 1, kRate);
}

class MicrophoneManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Paths::SetDataFolder(data.Path());
    auto& root = engine.CreateScene("Test").CreateRoot("Managers");
    scenarios = &root.AddComponent<ScenarioManager>();
    manager = &root.AddComponent<MicrophoneManager>();
    engine.Step();  // the scenario manager's first frame finds no scenario to play
    scenarios->activeScenario = scenario;
    manager->recordingStoppedEvent.Add([this] { ++stops; });
  }
  std::filesystem::path File() const { return std::filesystem::path(data.Path()) / "recording.wav"; }

  // Declared first and so destroyed last: the folder outlives the engine and the managers that
  // write into it.
  testing_support::TempFolder data;
  platform::Engine engine;
  platform::Microphone microphone;
  // The initialiser calls into microphone, so this member has to stay below it.
  platform::MicrophoneFileDevice& device = microphone.AddDevice<platform::MicrophoneFileDevice>("Test microphone");
  ScenarioManager* scenarios = nullptr;
  MicrophoneManager* manager = nullptr;
  std::shared_ptr<Scenario> scenario = std::make_shared<Scenario>();
  int stops = 0;
};

// Both halves of the rule are pinned: zero while fewer than 400 samples are in, then the peak
// square times 200. One step gives 111 samples and four give 444, so the window fills between the
// two checks. A constant 0.5 then reads 0.25 * 200 = 50.
TEST_F(MicrophoneManagerTest, LevelIsZeroUntilTheWindowHasFilledThenPeakOfSquares) {
  device.Feed(Constant(kLoud, 2.0));
  manager->StartRecording("", 5, kRate);
  EXPECT_EQ(manager->GetLevel(), 0.0f);
  engine.Step();  // 111 frames at 72 frames per second
  ASSERT_LT(microphone.GetPosition(""), 400);
  EXPECT_EQ(manager->GetLevel(), 0.0f);
  engine.RunFrames(3);
  ASSERT_GE(microphone.GetPosition(""), 400);
  EXPECT_FLOAT_EQ(manager->GetLevel(), kLoud * kLoud * 200.0f);
}

TEST_F(MicrophoneManagerTest, QuietInputStopsInTheFrameTheSilenceReachesTwoSeconds) {
  manager->shouldStopWhenSilence = true;
  device.Feed(Constant(kQuiet, 10.0));
  platform::LogCapture log;
  manager->StartRecording("", 10, kRate);
  EXPECT_TRUE(log.Contains("Recording started"));
  // 143 / 72 is 1.986 s, just short of the limit, and the two further frames reach 145 / 72 =
  // 2.014 s. The silent time runs from the first frame, since the level is zero while the window
  // fills.
  engine.RunFrames(143);  // 1.986 s of silence
  EXPECT_TRUE(manager->recording);
  EXPECT_EQ(stops, 0);
  engine.RunFrames(2);
  EXPECT_FALSE(manager->recording);
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(microphone.IsRecording(""));
  EXPECT_TRUE(log.ContainsFragment("Detected silence for 2"));
  EXPECT_TRUE(log.ContainsFragment(" seconds, stopping..."));
  EXPECT_TRUE(log.Contains("Recording stopped"));
  EXPECT_TRUE(log.Contains("Recording was saved"));
}

// Without the reset the take would end at 2.0 s. With it, the count starts again at about 1.75 s
// and the stop falls at about 3.75 s, between the checks at 3.6 s and 3.8 s.
TEST_F(MicrophoneManagerTest, LoudFrameResetsTheSilentTime) {
  manager->shouldStopWhenSilence = true;
  device.Feed(Constant(kQuiet, 1.5));
  device.Feed(Constant(kLoud, 0.2));
  device.Feed(Constant(kQuiet, 10.0));
  manager->StartRecording("", 20, kRate);
  engine.RunFor(1.6);
  EXPECT_EQ(manager->timeSinceSilence, 0.0f);
  // The loud stretch ends at 1.7 s and leaves the level window 50 ms later.
  engine.RunFor(2.0);
  EXPECT_TRUE(manager->recording);
  engine.RunFor(0.2);
  EXPECT_FALSE(manager->recording);
}

TEST_F(MicrophoneManagerTest, SilenceStoppedRecordingIsSavedWithExactlyItsLength) {
  manager->shouldStopWhenSilence = true;
  device.Feed(Constant(kLoud, 1.0));
  device.Feed(Constant(kQuiet, 10.0));
  manager->StartRecording("", 10, kRate);
  ASSERT_TRUE(engine.RunUntil([&] { return !manager->recording; }, 5.0));

  // The sound is loud for 1 s, stays in the level window for 50 ms more, and then needs 2 s of
  // silence, so the stop comes a little after 3.05 s, or about 24400 samples.
  const int frames = manager->lengthWhenSilenced;
  EXPECT_GT(frames, 3 * kRate);
  EXPECT_LT(frames, 4 * kRate);
  ASSERT_NE(manager->recordingClip, nullptr);
  EXPECT_EQ(manager->recordingClip->Name(), "shortedClip");
  EXPECT_EQ(manager->recordingClip->LengthFrames(), frames);
  EXPECT_EQ(manager->recordingClip->Frequency(), kRate);
  EXPECT_FLOAT_EQ(manager->recordingClip->Samples().front(), kLoud);
  EXPECT_EQ(scenario->recording, manager->recordingClip);
  // A 44-byte header plus two bytes for each mono sample; a file holding the unshortened
  // ten-second clip would be far larger.
  EXPECT_EQ(std::filesystem::file_size(File()), 44u + 2u * unsigned(frames));
}

TEST_F(MicrophoneManagerTest, RecordingThatRanItsFullLengthIsSavedWhole) {
  device.Feed(Constant(kLoud, 3.0));
  manager->StartRecording("", 1, kRate);
  engine.RunFor(1.5);
  EXPECT_FALSE(microphone.IsRecording(""));  // the clip is full
  // Kept so that the check after the stop can compare pointers: a take that filled its clip is
  // passed on as it is, not copied into a shortened one.
  const AudioClipPtr clip = manager->recordingClip;
  manager->StopRecording();

  EXPECT_EQ(manager->recordingClip, clip);
  EXPECT_EQ(clip->LengthFrames(), kRate);
  EXPECT_EQ(scenario->recording, clip);
  EXPECT_EQ(stops, 1);
  const auto decoded = platform::WavDecoder::LoadWavFile(File());
  ASSERT_NE(decoded.clip, nullptr) << decoded.error;
  EXPECT_EQ(decoded.clip->LengthFrames(), kRate);
  EXPECT_NEAR(decoded.clip->Samples().back(), kLoud, 1.0f / 32767);
}

// The first take ends by silence after about 2 s, the second fills its 3 s clip. If the first
// silence point survived, the second take would be cut to about 16000 samples instead of 24000.
TEST_F(MicrophoneManagerTest, StartKeepsThePreviousFileUntilTheNewTakeIsSavedAndForgetsAnEarlierSilencePoint) {
  manager->shouldStopWhenSilence = true;
  device.Feed(Constant(kQuiet, 3.0));
  manager->StartRecording("", 10, kRate);
  ASSERT_TRUE(engine.RunUntil([&] { return !manager->recording; }, 3.0));
  ASSERT_TRUE(std::filesystem::exists(File()));
  ASSERT_GT(manager->lengthWhenSilenced, 0);

  // A second take stopped by its caller keeps everything it captured.
  manager->shouldStopWhenSilence = false;
  device.Feed(Constant(kLoud, 5.0));
  // Read before the second start, so the comparison shows that starting neither deletes nor
  // empties the earlier file.
  const auto firstTake = std::filesystem::file_size(File());
  manager->StartRecording("", 3, kRate);
  EXPECT_EQ(std::filesystem::file_size(File()), firstTake) << "a run killed now still leaves the last take";
  EXPECT_EQ(manager->lengthWhenSilenced, 0);
  engine.RunFor(4.0);
  manager->StopRecording();
  EXPECT_EQ(manager->recordingClip->LengthFrames(), 3 * kRate);
  EXPECT_EQ(std::filesystem::file_size(File()), 44u + 2u * 3u * unsigned(kRate));
}

TEST_F(MicrophoneManagerTest, WithoutAMicrophoneTheLevelStaysZeroAndNothingBreaks) {
  manager->shouldStopWhenSilence = true;
  manager->StartRecording("No such device", 5, kRate);
  EXPECT_EQ(manager->recordingClip, nullptr);
  // One second is below the two-second silence limit, so the single stop counted below comes from
  // the explicit call.
  engine.RunFor(1.0);
  EXPECT_EQ(manager->GetLevel(), 0.0f);
  // Capturing begins here so that the log checks see only what StopRecording writes.
  platform::LogCapture log;
  manager->StopRecording();
  EXPECT_EQ(stops, 1);
  EXPECT_FALSE(std::filesystem::exists(File()));
  EXPECT_TRUE(log.ContainsFragment("no clip to write to"));
  EXPECT_FALSE(log.Contains("Recording was saved")) << "nothing was saved";
}

}  // namespace
