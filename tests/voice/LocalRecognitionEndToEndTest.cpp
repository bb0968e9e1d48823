// The whole voice path with the real local engine: flite's voices speak sentences into a WAV file,
// the file-fed microphone plays it into the recogniser manager with the PocketSphinx client, and
// the expected phrases arrive through PhraseCompletedEvent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/audio/WavDecoder.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "support/TempFolder.h"
#include "voice/SavWav.h"
#include "voice/SpeechRecognitionManager.h"

namespace {

using platform::speech::SpeechBackend;
using platform::speech::SpeechService;
using platform::speech::SpeechSynthesizer;
using platform::speech::SpokenLine;
using quillfern::voice::SpeechRecognitionManager;

TEST(LocalRecognitionEndToEnd, SpokenPhrasesFromAWavFileArriveThroughThePhraseEvent) {
  testing_support::TempFolder data;
  platform::Paths::SetDataFolder(data.Path());
  platform::Paths::SetContentFolder(VELMORA_SOURCE_DIR "/content");
  platform::Settings::Reload();
  SpeechService::SetFactory({});
  SpeechService::SetBackend(SpeechBackend::Local);

  // The phrases a call-to-action step and two voice buttons listen for, and other talk between them.
  const std::vector<SpokenLine> lines = {{"Hello Marla", "slt", 170},
                                         {"I think the numbers look fine", "rms", 150},
                                         {"I am ready", "awb", 170},
                                         {"Continue", "kal16", 160}};
  SpeechSynthesizer synthesizer;
  const auto script = synthesizer.SynthesizeScript(lines, 1.0);
  ASSERT_TRUE(script.clip);
  const std::string wav = data.Path() + "/spoken.wav";
  ASSERT_TRUE(SavWav::Save(wav, script.clip, false));
  auto loaded = platform::WavDecoder::LoadWavFile(wav);
  ASSERT_TRUE(loaded.clip) << loaded.error;

  platform::Engine engine;
  platform::Microphone microphone;
  auto& device = microphone.AddDevice<platform::MicrophoneFileDevice>("Spoken file", loaded.clip);
  auto& manager = engine.CreateScene("Test").CreateRoot("Recogniser").AddComponent<SpeechRecognitionManager>();
  // Let the manager build its client and settle before anyone listens.
  ASSERT_TRUE(engine.RunUntil([&] { return manager.Service() != nullptr; }, 5.0));
  engine.RunFor(1.2);
  std::vector<std::string> phrases;
  for (const char* phrase : {"hello marla", "i am ready", "continue", "try again"})
    manager.AddExpectedPhrase(&phrases, phrase);
  manager.PhraseCompletedEvent.AddListener({&phrases, 0}, [&](const std::string& p) { phrases.push_back(p); });

  // The engine runs on simulated time, far faster than the worker decodes: a frame is stepped
  // only once the worker has caught up, until the file has played (bounded by a deadline).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    if (manager.Service()->IsBusy()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    engine.Step();
    done = !device.IsPlaying() && !manager.Service()->IsBusy();
  }
  ASSERT_TRUE(done);
  engine.RunFor(0.1);
  // The other talk arrives as whatever the language model made of it, never as a listened-for phrase.
  const std::vector<std::string> listened = {"hello marla", "i am ready", "continue", "try again"};
  std::vector<std::string> heard;
  for (const auto& p : phrases)
    if (std::count(listened.begin(), listened.end(), p)) heard.push_back(p);
  EXPECT_EQ(heard, (std::vector<std::string>{"hello marla", "i am ready", "continue"})) << ::testing::PrintToString(phrases);
  EXPECT_GE(phrases.size(), 4u);
  manager.PhraseCompletedEvent.RemoveListener({&phrases, 0});
}

}  // namespace
