// The desktop microphone through SDL2's capture, on SDL's disk driver: a file of raw samples
// stands in for the sound card, delivered by SDL's own capture thread in real time.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneSdlDevice.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "support/TempFolder.h"

namespace {

using platform::MicrophoneSdlDevice;

constexpr int kRate = 16000;
constexpr int kFrames = 4000;  // a quarter of a second

class MicrophoneSdlDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A ramp of 200 steps from -0.5 up to 0.495, repeated 20 times over the 4000 frames.
    // Neighbouring samples differ, so a dropped, doubled or shifted frame breaks the equality test
    // later.
    for (int i = 0; i < kFrames; ++i) spoken.push_back(float(i % 200) / 200.0f - 0.5f);
    const std::string raw = folder.Path() + "/capture.raw";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // SDL can open the file. The samples go out as bare floats in the machine's byte order, with
    // no header.
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(spoken.data()),
                                               std::streamsize(spoken.size() * sizeof(float)));
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILEIN", raw.c_str(), 1);
  }
  // The environment belongs to the whole process, so the variables are taken back before another
  // test runs.
  void TearDown() override {
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILEIN");
  }

  testing_support::TempFolder folder;
  std::vector<float> spoken;
};

TEST_F(MicrophoneSdlDeviceTest, CaptureDeliversWhatTheDriverHeardIntoTheClip) {
  platform::Engine engine;
  platform::Microphone microphone;
  microphone.AddDevice<MicrophoneSdlDevice>();
  EXPECT_EQ(microphone.Devices(), std::vector<std::string>{MicrophoneSdlDevice::kDefaultName});

  // One second is 16000 frames, four times what the file holds, so the clip is not yet full when
  // the first 4000 have arrived and the capture should still be running.
  const platform::AudioClipPtr clip = microphone.Start("", false, 1, kRate);
  ASSERT_NE(clip, nullptr);
  // Ends the wait if the driver delivers nothing, so that the test fails at the assertion below
  // and does not hang.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (microphone.GetPosition("") < kFrames && std::chrono::steady_clock::now() < deadline) {
    engine.Step();
    // The capture thread works in real time, which stepping the engine alone does not let pass.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // At least, not exactly: the capture goes on past the end of the file and may have overshot by
  // the time the loop looks.
  ASSERT_GE(microphone.GetPosition(""), kFrames);
  EXPECT_TRUE(microphone.IsRecording(""));
  const std::vector<float> heard(clip->Samples().begin(), clip->Samples().begin() + kFrames);
  EXPECT_EQ(heard, spoken);
  microphone.End("");
  EXPECT_FALSE(microphone.IsRecording(""));
}

TEST_F(MicrophoneSdlDeviceTest, UnknownDeviceIsNotConnectedAndDoesNotOpen) {
  platform::Engine engine;
  platform::Microphone microphone;
  auto& device = microphone.AddDevice<MicrophoneSdlDevice>("No such microphone");
  // The device is still added, but being unconnected it is left out of the list.
  EXPECT_FALSE(device.IsConnected());
  EXPECT_TRUE(microphone.Devices().empty());
  EXPECT_EQ(microphone.Start("No such microphone", true, 1, kRate), nullptr);
  platform::LogCapture log;
  // Opens the device directly, after the log capture has begun, to check the message it gives.
  EXPECT_FALSE(device.Open(kRate, 0.0));
  EXPECT_TRUE(log.ContainsFragment("Microphone: cannot open 'No such microphone' for capture at 16000 Hz"));
}

TEST_F(MicrophoneSdlDeviceTest, ListsTheDriversCaptureDevices) {
  EXPECT_EQ(MicrophoneSdlDevice::CaptureDeviceNames().size(), 1u) << "the disk driver has one default capture device";
}

}  // namespace
