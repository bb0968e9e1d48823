// The shipped self-recorder step of the test scenario: its buttons record the trainee's voice
// into "recording.wav" with the self-recorder beside it and play both back. The step has no
// timeline of its own, so each test acts in the few seconds between its first frame and its end.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/audio/WavDecoder.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "recording/SelfRecorderSequence.h"
#include "support/ShippedStepFixture.h"
#include "voice/SavWav.h"

namespace {

using quillfern::velmora::SelfRecorderSequence;

constexpr const char* kFinished = "Recording finished";

struct SelfRecorderStep : testing_support::ShippedStepFixture {
  platform::Microphone microphone;
  platform::MicrophoneFileDevice& device = microphone.AddDevice<platform::MicrophoneFileDevice>("Trainee", nullptr);

  SelfRecorderStep() {
    std::filesystem::create_directories(DataFolder());
    platform::Paths::SetDataFolder(DataFolder());
    Play({"templates/steps/self-recorder.json"});
    engine->Step();  // the step's first frame, where it starts following the microphone
  }
  std::string DataFolder() const { return folder.Path() + "/data"; }
  SelfRecorderSequence& StepComponent() const { return StepAs<SelfRecorderSequence>(); }
  // `seconds` of a tone at `level` into the microphone (its level is the peak of the squares).
  void Speak(double seconds, float level = 0.5f) {
    std::vector<float> samples(size_t(seconds * 22050), level);
    for (size_t i = 1; i < samples.size(); i += 2) samples[i] = -level;
    device.Feed(platform::AudioClip::FromSamples("voice", std::move(samples), 1, 22050));
  }
  void RunUntilLogged(const std::string& fragment) {
    RunUntil([&] {
      while (platform::HttpClient::LocalReadsPending() > 0) std::this_thread::yield();
      return log.ContainsFragment(fragment);
    }, 2.0);
  }
  platform::AudioSource& Voice() const { return *At("Voice").GetComponent<platform::AudioSource>(); }
  platform::Animator& SelfAnimator() const { return *At("Self").GetComponent<platform::Animator>(); }
};

TEST_F(SelfRecorderStep, AnExplicitStopStopsTheSelfRecorderTwiceAndSavesTheVoiceAt8000Hertz) {
  StepComponent().StartRecording();
  Speak(1.0);
  RunFor(0.5);
  StepComponent().StopRecording();
  EXPECT_EQ(log.Count(kFinished), 2);
  const auto saved = platform::WavDecoder::LoadWavFile(DataFolder() + "/recording.wav");
  ASSERT_TRUE(saved.error.empty()) << saved.error;
  EXPECT_EQ(saved.clip->Frequency(), SelfRecorderSequence::RECORDING_FREQUENCY);
  EXPECT_EQ(saved.clip->LengthFrames(), SelfRecorderSequence::RECORDING_SECONDS * SelfRecorderSequence::RECORDING_FREQUENCY);
}

TEST_F(SelfRecorderStep, SilenceStopsTheSelfRecorderThroughTheMicrophone) {
  StepComponent().StartRecording();
  RunUntilLogged("Detected silence for");
  EXPECT_EQ(log.Count(kFinished), 1);
  EXPECT_TRUE(std::filesystem::exists(DataFolder() + "/recording.wav"));
}

TEST_F(SelfRecorderStep, PlayBackPlaysTheSavedFileAndTheSelfRecordersClipTogether) {
  const auto take = platform::AudioClip::FromSamples("take", std::vector<float>(12000, 0.25f), 1, 8000);
  ASSERT_TRUE(SavWav::Save("recording.wav", take, false));
  StepComponent().StartRecording();  // the self-recorder's clip is now an empty one
  StepComponent().PlayBack();
  RunUntilLogged("Playing recording");
  ASSERT_TRUE(Voice().clip);
  EXPECT_EQ(Voice().clip->LengthFrames(), 12000);
  EXPECT_EQ(Voice().clip->Frequency(), 8000);
  EXPECT_TRUE(Voice().IsPlaying());
  EXPECT_EQ(SelfAnimator().CurrentStateName(), "Playback");
}

TEST_F(SelfRecorderStep, PlayBackWithoutASavedFileSaysSoAndPlaysNothing) {
  StepComponent().StartRecording();
  StepComponent().PlayBack();
  RunUntilLogged("Failed to load audio file");
  EXPECT_FALSE(log.Contains("Playing recording"));
  EXPECT_FALSE(Voice().IsPlaying());
  EXPECT_NE(SelfAnimator().CurrentStateName(), "Playback");
}

}  // namespace
