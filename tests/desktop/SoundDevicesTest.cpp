// Sound output and microphone through SDL2's disk driver (files stand in for the sound card and
// the microphone), and the silent fallback when the machine has no sound system.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>
#include <vector>

#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/MicrophoneSdlDevice.h"
#include "platform/log/Log.h"
#include "platform/render/DesktopAudio.h"
#include "platform/render/SdlAudioOutput.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "support/TempFolder.h"

using namespace platform;
using namespace platform::render;

namespace {

struct ScopedEnv {
  ScopedEnv(const char* name, const std::string& value) : name(name) {
    if (const char* old = std::getenv(name)) previous = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { previous ? setenv(name, previous->c_str(), 1) : unsetenv(name); }
  const char* name;
  std::optional<std::string> previous;
};

// Waits until `done` or a few seconds of real time, running `each` between checks: the device
// threads run in real time.
template <class Done, class Each>
bool WaitFor(Done done, Each each) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    each();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::vector<float> ReadFloats(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<float> values;
  float v;
  while (file.read(reinterpret_cast<char*>(&v), sizeof v)) values.push_back(v);
  return values;
}

// Stereo frames whose left sample is not zero.
size_t NonZeroFrames(const std::vector<float>& samples) {
  size_t count = 0;
  for (size_t i = 0; i < samples.size(); i += 2) count += samples[i] != 0.0f;
  return count;
}

// 0.1 s at 24 kHz of values that are never zero and differ from their neighbours.
AudioClipPtr TestClip() {
  std::vector<float> samples(2400);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = 0.25f + 0.5f * float(i % 100) / 100.0f;
  return AudioClip::FromSamples("ramp", std::move(samples), 1, 24000);
}

// Play positions, frame by frame, of a source started before the first frame.
std::vector<int> PositionsWith(Engine& engine, AudioSource& source, int frames) {
  std::vector<int> positions;
  source.Play();
  for (int f = 0; f < frames; ++f) {
    engine.Step();
    positions.push_back(source.IsPlaying() ? source.TimeSamples() : -1);
  }
  return positions;
}

TEST(SoundOutput, DiskDevicePlaysTheClipWithTheHeadlessClock) {
  testing_support::TempFolder folder;
  const std::string outFile = folder.Path() + "/out.raw";
  std::vector<int> headless;
  {
    Engine engine;
    AudioHeadlessOutput output;
    engine.AddSystem(&output);
    auto& source = engine.CreateScene("Headless").CreateRoot("Voice").AddComponent<AudioSource>();
    source.clip = TestClip();
    headless = PositionsWith(engine, source, 10);
    engine.RemoveSystem(&output);
  }
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", outFile);
  Engine engine;
  std::vector<int> heard;
  {
    DesktopAudio audio(engine);
    ASSERT_TRUE(audio.HasSoundDevice());
    auto& device = dynamic_cast<SdlAudioOutput&>(audio.Output());
    auto& source = engine.CreateScene("Desktop").CreateRoot("Voice").AddComponent<AudioSource>();
    source.clip = TestClip();
    heard = PositionsWith(engine, source, 10);
    ASSERT_TRUE(WaitFor([&] { return device.QueuedSeconds() == 0.0; }, [] {}));
    // The driver writes the buffers it took from the queue in real time.
    WaitFor([&] { return NonZeroFrames(ReadFloats(outFile)) >= 4800; }, [] {});
  }
  // Same positions frame by frame (within one device frame of rounding), and the same end.
  ASSERT_EQ(heard.size(), headless.size());
  for (size_t f = 0; f < heard.size(); ++f) {
    if (headless[f] < 0) {
      EXPECT_EQ(heard[f], -1) << "frame " << f;
    } else {
      EXPECT_NEAR(heard[f], headless[f], 1) << "frame " << f;
    }
  }
  EXPECT_EQ(headless.back(), -1);

  // The file holds the clip, each sample on both channels, in order, exactly once.
  const std::vector<float> written = ReadFloats(outFile);
  std::vector<float> distinct;
  size_t frames = 0;
  for (size_t i = 0; i + 1 < written.size(); i += 2) {
    if (written[i] == 0.0f) continue;
    ++frames;
    EXPECT_EQ(written[i], written[i + 1]);
    if (distinct.empty() || distinct.back() != written[i]) distinct.push_back(written[i]);
  }
  EXPECT_NEAR(double(frames), 0.1 * 48000, 2);
  EXPECT_EQ(distinct, TestClip()->Samples());
}

TEST(Microphone, DiskCaptureFeedsTheDeviceAndItsWritePositionAdvances) {
  testing_support::TempFolder folder;
  const std::string inFile = folder.Path() + "/in.raw";
  {
    std::ofstream in(inFile, std::ios::binary);
    for (int i = 0; i < 8000; ++i) {
      const float v = float(i + 1) / 10000.0f;
      in.write(reinterpret_cast<const char*>(&v), sizeof v);
    }
  }
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv output("SDL_DISKAUDIOFILE", folder.Path() + "/out.raw");
  ScopedEnv input("SDL_DISKAUDIOFILEIN", inFile);
  Engine engine;
  DesktopAudio audio(engine);
  ASSERT_TRUE(audio.HasMicrophoneDevice());
  Microphone& microphone = *audio.GetMicrophone();
  ASSERT_EQ(microphone.Devices().front(), MicrophoneSdlDevice::kDefaultName);
  AudioClipPtr clip = microphone.Start("", false, 1, 16000);
  ASSERT_NE(clip, nullptr);
  int last = 0;
  bool advanced = true;
  ASSERT_TRUE(WaitFor(
      [&] {
        const int now = microphone.GetPosition("");
        advanced = advanced && now >= last;
        last = now;
        return now >= 4000;
      },
      [&] { engine.Step(); }));
  EXPECT_TRUE(advanced);
  const int written = microphone.GetPosition("");
  for (int i = 0; i < written && i < 8000; ++i) ASSERT_FLOAT_EQ(clip->Samples()[size_t(i)], float(i + 1) / 10000.0f) << i;
  microphone.End("");
}

TEST(SoundFallback, WithoutASoundSystemTheRunGoesOnSilentlyAndSaysSoOnce) {
  ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  LogCapture log;
  Engine engine;
  DesktopAudio audio(engine);
  EXPECT_FALSE(audio.HasSoundDevice());
  EXPECT_FALSE(audio.HasMicrophoneDevice());
  auto& source = engine.CreateScene("Silent").CreateRoot("Voice").AddComponent<AudioSource>();
  source.clip = TestClip();
  source.Play();
  engine.RunFor(0.05);
  EXPECT_TRUE(source.IsPlaying());
  EXPECT_GT(source.TimeSamples(), 0);
  engine.RunFor(0.1);
  EXPECT_FALSE(source.IsPlaying());
  AudioClipPtr clip = audio.GetMicrophone()->Start("", true, 1, 16000);
  ASSERT_NE(clip, nullptr);
  engine.RunFor(0.25);
  EXPECT_NEAR(audio.GetMicrophone()->GetPosition(""), 4000, 250);
  int sound = 0, microphone = 0;
  for (const auto& line : log.Lines()) {
    sound += line.text.rfind("No sound", 0) == 0;
    microphone += line.text.rfind("No microphone", 0) == 0;
  }
  EXPECT_EQ(sound, 1);
  EXPECT_EQ(microphone, 1);
}

}  // namespace
