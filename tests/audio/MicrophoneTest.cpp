// The microphone service and its simulated devices: capture paced by game time, looping and
// full clips, the file-fed device's playback, feeding and disconnection, the silent device.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/audio/MicrophoneSilentDevice.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/time/Time.h"

namespace {

using platform::AudioClip;
using platform::AudioClipPtr;
using platform::Microphone;
using platform::MicrophoneFileDevice;

// Frames a capture at `rate` holds after `frames` engine frames at 72 per second.
int Expected(int frames, int rate) { return int(std::floor(double(frames) / 72.0 * rate + 1e-6)); }

// The frame count is cut to a whole number: 3 s at 8000 Hz gives 24000 samples, each equal to the
// value.
AudioClipPtr Constant(float value, double seconds, int rate) {
  return AudioClip::FromSamples("c", std::vector<float>(size_t(seconds * rate), value), 1, rate);
}

class MicrophoneTest : public ::testing::Test {
 protected:
  // Declared before the microphone, so the engine is built first and destroyed last.
  platform::Engine engine;
  Microphone microphone;
};

TEST_F(MicrophoneTest, CaptureFillsTheClipAsGameTimePasses) {
  microphone.AddDevice<platform::MicrophoneSilentDevice>();
  AudioClipPtr clip = microphone.Start("", true, 2, 16000);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->LengthFrames(), 32000);
  EXPECT_EQ(clip->Frequency(), 16000);
  EXPECT_EQ(clip->Channels(), 1);
  EXPECT_EQ(microphone.GetPosition(""), 0);
  // Checked after each step, so that rounding that builds up shows at the frame where it starts:
  // one step is 222 samples (222.2 rounded down), yet 72 steps must make 16000, not 72 times 222,
  // which is 15984.
  for (int frame = 1; frame <= 100; ++frame) {
    engine.Step();
    ASSERT_EQ(microphone.GetPosition(""), Expected(frame, 16000) % 32000) << "frame " << frame;
  }
  EXPECT_TRUE(microphone.IsRecording(""));
}

TEST_F(MicrophoneTest, NonLoopingCaptureStopsWhenItsClipIsFull) {
  // The source lasts 3 s and the clip 1 s, so it is the full clip that ends the capture, not the
  // end of the sound.
  microphone.AddDevice<MicrophoneFileDevice>("file", Constant(0.5f, 3.0, 8000));
  AudioClipPtr clip = microphone.Start("file", false, 1, 8000);
  engine.RunFor(0.95);
  EXPECT_TRUE(microphone.IsRecording("file"));
  engine.RunFor(0.1);
  EXPECT_FALSE(microphone.IsRecording("file"));
  // A capture that stopped by itself keeps its final position, the clip's length, and does not
  // wrap to 0 as a looping one would.
  EXPECT_EQ(microphone.GetPosition("file"), 8000);
  EXPECT_FLOAT_EQ(clip->Samples().back(), 0.5f);
  // Game time goes on, but the finished capture must not move.
  engine.RunFor(0.5);
  EXPECT_EQ(microphone.GetPosition("file"), 8000);
}

TEST_F(MicrophoneTest, FileDevicePlaysItsClipFromTheFirstOpenResampledToTheCaptureRate) {
  // 0.5 s of a 440 Hz tone at 16 kHz, then silence.
  std::vector<float> tone(8000);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(2.0f * 3.14159265f * 440.0f * float(i) / 16000.0f);
  microphone.AddDevice<MicrophoneFileDevice>("file", AudioClip::FromSamples("tone", tone, 1, 16000));
  engine.RunFor(1.0);  // nothing plays before the device opens
  // The rate differs from the tone's 16 kHz, so the samples must be converted: the tone's 8000
  // samples become about 11025 in the clip.
  AudioClipPtr clip = microphone.Start("file", false, 1, 22050);
  engine.RunFor(1.0);
  const auto& s = clip->Samples();
  float peakDuring = 0.0f, peakAfter = 0.0f;
  for (size_t i = 0; i < 10000; ++i) peakDuring = std::max(peakDuring, std::abs(s[i]));
  // The tone ends near sample 11025. The first loop stops at 10000, well inside it, and this one
  // starts 275 samples after the end, which leaves room for the converter's tail before exact
  // silence is demanded.
  for (size_t i = 11300; i < s.size(); ++i) peakAfter = std::max(peakAfter, std::abs(s[i]));
  EXPECT_NEAR(peakDuring, 0.5f, 0.02f);
  EXPECT_EQ(peakAfter, 0.0f);
  // A 440 Hz tone crosses zero 880 times a second: about 440 times in its half second.
  int crossings = 0;
  // Adds one wherever the sign differs between two neighbours; the tolerance below allows for the
  // ends of the tone.
  for (size_t i = 1; i < 11025; ++i) crossings += (s[i - 1] < 0.0f) != (s[i] < 0.0f);
  EXPECT_NEAR(crossings, 440, 3);
}

TEST_F(MicrophoneTest, FedClipsPlayFromTheCurrentGameTimeOneAfterAnother) {
  // Built without a clip, so the device is silent until it is fed.
  auto& device = microphone.AddDevice<MicrophoneFileDevice>("file");
  AudioClipPtr clip = microphone.Start("file", false, 3, 8000);
  engine.RunFor(0.5);
  // The time is read back, not assumed to be 0.5, because the engine moves in whole frames.
  const double fedAt = platform::Time::GameTimeExact();
  device.Feed(Constant(0.25f, 0.5, 8000));
  // Fed while the first clip is still to play, so it queues behind it: two halves of a second end
  // 1.0 s after the feeding.
  device.Feed(Constant(0.75f, 0.5, 8000));
  EXPECT_DOUBLE_EQ(device.PlaysUntil(), fedAt + 1.0);
  EXPECT_TRUE(device.IsPlaying());
  // Runs to about 2.1 s, past the end of the fed sound at 1.5 s but short of the clip's 3 s.
  engine.RunFor(1.6);
  EXPECT_FALSE(device.IsPlaying());
  const auto& s = clip->Samples();
  // Rounded to the nearest sample, as a product a hair under 4000 would otherwise be cut to 3999.
  // With the feeding at 0.5 s, the checks look at both sides of each edge: silence up to 3999,
  // 0.25 from 4000 to 7999, 0.75 from 8000 to 11999, silence from 12000.
  const size_t start = size_t(std::llround(fedAt * 8000));  // the capture opened at game time 0
  EXPECT_EQ(s[start - 1], 0.0f);
  EXPECT_EQ(s[start], 0.25f);
  EXPECT_EQ(s[start + 3999], 0.25f);
  EXPECT_EQ(s[start + 4000], 0.75f);
  EXPECT_EQ(s[start + 7999], 0.75f);
  EXPECT_EQ(s[start + 8000], 0.0f);
}

TEST_F(MicrophoneTest, DisconnectedDeviceStopsAtItsTimeAndDisappears) {
  auto& device = microphone.AddDevice<MicrophoneFileDevice>("file", Constant(0.5f, 5.0, 8000));
  microphone.AddDevice<platform::MicrophoneSilentDevice>("spare");
  // The capture loops and the source lasts 5 s, so in this short run only the disconnection can
  // end it.
  ASSERT_NE(microphone.Start("file", true, 4, 8000), nullptr);
  device.DisconnectAt(1.0);
  engine.RunFor(0.95);
  EXPECT_TRUE(microphone.IsRecording("file"));
  engine.RunFor(0.1);
  EXPECT_FALSE(microphone.IsRecording("file"));
  // The position stands at 1.0 s of samples, the moment of disconnection, though game time has run
  // on to about 1.05 s, which would be some 8400.
  EXPECT_EQ(microphone.GetPosition("file"), 8000);
  engine.RunFor(1.0);
  EXPECT_EQ(microphone.GetPosition("file"), 8000);
  EXPECT_EQ(microphone.Devices(), std::vector<std::string>{"spare"});
  // The lost device cannot be started again, while the other one is unaffected.
  EXPECT_EQ(microphone.Start("file", true, 1, 8000), nullptr);
  EXPECT_NE(microphone.Start("spare", true, 1, 8000), nullptr);
}

TEST_F(MicrophoneTest, DefaultDeviceIsTheFirstAdded) {
  EXPECT_EQ(microphone.Start("", true, 1, 8000), nullptr);  // no device at all
  microphone.AddDevice<platform::MicrophoneSilentDevice>("first");
  microphone.AddDevice<platform::MicrophoneSilentDevice>("second");
  EXPECT_EQ(microphone.Devices(), (std::vector<std::string>{"first", "second"}));
  // The empty name picks a device; asking by full name afterwards shows which one.
  ASSERT_NE(microphone.Start("", true, 1, 8000), nullptr);
  EXPECT_TRUE(microphone.IsRecording("first"));
  EXPECT_FALSE(microphone.IsRecording("second"));
  // An unknown name is refused and does not fall back to the default device.
  EXPECT_EQ(microphone.Start("third", true, 1, 8000), nullptr);
}

TEST_F(MicrophoneTest, EndForgetsTheCapture) {
  microphone.AddDevice<platform::MicrophoneSilentDevice>();
  AudioClipPtr clip = microphone.Start("", true, 1, 8000);
  engine.RunFor(0.5);
  microphone.End("");
  EXPECT_FALSE(microphone.IsRecording(""));
  // Unlike a capture that ran until its clip was full, an ended one reports position 0. The
  // caller's clip keeps its full length.
  EXPECT_EQ(microphone.GetPosition(""), 0);
  EXPECT_EQ(clip->LengthFrames(), 8000);
}

TEST_F(MicrophoneTest, StartRefusesAShapeThatIsNotPositive) {
  microphone.AddDevice<platform::MicrophoneSilentDevice>("mic");
  platform::LogCapture log;
  EXPECT_EQ(microphone.Start("mic", true, 0, 8000), nullptr);
  EXPECT_EQ(microphone.Start("mic", true, 1, 0), nullptr);
  // Matches the first refusal, with a length of 0 s; the second is refused for its rate of 0.
  EXPECT_TRUE(log.ContainsFragment("cannot start 'mic' for 0 s at 8000 Hz"));
}

TEST_F(MicrophoneTest, CurrentIsTheNewestServiceUntilItGoes) {
  EXPECT_EQ(Microphone::Current(), &microphone);
  {
    // Takes over as the current service when built; leaving the block destroys it and must bring
    // the outer one back, not leave none.
    Microphone inner;
    EXPECT_EQ(Microphone::Current(), &inner);
  }
  EXPECT_EQ(Microphone::Current(), &microphone);
}

}  // namespace
