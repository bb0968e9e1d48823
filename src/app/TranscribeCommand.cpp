// `velmora transcribe FILE.wav [--speech local|watson] [--expect "phrase|phrase"] [--content DIR]
// [--data DIR]`: plays a WAV file through the file-fed microphone into the recogniser, with one
// listener subscribed, in simulated game time, and prints every final phrase on its own line with
// the game time it was published at. Trainees use it to check their speech setup.
//
// Game time only moves on once the recogniser has taken in the audio of the last frame, so with
// the local recogniser the times printed do not depend on how fast this machine decodes. The cloud
// service answers in real time while game time runs ahead of it, so there a phrase's time says
// when its answer arrived rather than where it was spoken. After the file has played, a
// stretch of silence follows (so that the last utterance ends the way it would in a room), then
// the stream is closed and the command waits for its last results before it exits.
// Exit code 0 once the file and the recogniser have finished; 1 when the file cannot be read, the
// recogniser cannot be set up, or the cloud service was never reached (a run that heard nothing
// because the network failed is not a transcription).
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/Command.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/audio/WavDecoder.h"
#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "platform/speech/WatsonClient.h"
#include "platform/time/Time.h"
#include "voice/SpeechRecognitionManager.h"

namespace velmora::app {
namespace {

using platform::speech::SpeechBackend;
using platform::speech::SpeechService;
using quillfern::voice::SpeechRecognitionManager;
using Clock = std::chrono::steady_clock;

// Silence heard after the file, in game seconds: enough for either recogniser to end an utterance.
constexpr double kTrailingSilenceSeconds = 1.5;
// Game seconds the recogniser takes to settle once its client exists (it switches off after 1 s).
constexpr double kSettleSeconds = 1.1;
// Longest real time to wait for the cloud service's access token.
constexpr auto kSetupTimeout = std::chrono::seconds(20);
// Longest real time to wait for the last results once the stream has closed (the cloud client
// itself gives up on a stream 10 s after its stop message).
constexpr auto kFinishTimeout = std::chrono::seconds(15);
constexpr auto kPoll = std::chrono::milliseconds(1);

struct TranscribeSettings {
  std::string file;
  std::string speech = "local";
  std::string expect;
  std::string content;
  std::string data;
};

// The phrases of "a|b|c", trimmed, without empty ones.
std::vector<std::string> SplitPhrases(const std::string& text) {
  std::vector<std::string> phrases;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t end = std::min(text.find('|', at), text.size());
    const std::string part = text.substr(at, end - at);
    const size_t first = part.find_first_not_of(" \t");
    if (first != std::string::npos) phrases.push_back(part.substr(first, part.find_last_not_of(" \t") - first + 1));
    at = end + 1;
  }
  return phrases;
}

// Waits in real time, draining main-thread work, until `done` or `timeout`; false on timeout.
template <class F>
bool WaitReal(F done, Clock::duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPoll);
    platform::MainThread().Drain();
  }
  return true;
}

// One frame, then a real-time wait until the recogniser has taken in what it was handed.
void StepDecoded(platform::Engine& engine, const SpeechRecognitionManager& recogniser) {
  engine.Step();
  const auto* service = recogniser.Service();
  if (service) WaitReal([service] { return !service->IsBusy(); }, kFinishTimeout);
}

// Checks what the chosen recogniser needs before anything runs; prints why it cannot run.
bool CheckDeployment(SpeechBackend backend) {
  if (backend != SpeechBackend::Watson) return true;
  const auto config = SpeechService::LoadConfig();
  if (config.apiKey.empty()) {
    std::cerr << "velmora transcribe: --speech watson needs the service's API key in VELMORA_STT_APIKEY or "
                 "\"speech.apikey\" in the settings file\n";
    return false;
  }
  if (config.url.empty()) {
    std::cerr << "velmora transcribe: --speech watson needs the service URL in VELMORA_STT_URL or \"speech.url\" "
                 "in the settings file\n";
    return false;
  }
  return true;
}

// Runs frames until the recogniser has its client and has settled; false when it never gets one.
bool SetUp(platform::Engine& engine, SpeechRecognitionManager& recogniser, SpeechBackend backend) {
  engine.Step();
  // The local client is made in the first frame; the cloud one once its access token has arrived.
  const bool ready = backend == SpeechBackend::Local
                         ? recogniser.Service() != nullptr
                         : WaitReal([&] {
                             if (!recogniser.Service()) engine.Step();
                             return recogniser.Service() != nullptr;
                           }, kSetupTimeout);
  if (!ready) {
    std::cerr << "velmora transcribe: the " << SpeechService::BackendName(backend)
              << " recogniser could not be set up (see the log above)\n";
    return false;
  }
  engine.RunFor(kSettleSeconds);
  return true;
}

int Transcribe(const TranscribeSettings& settings) {
  SpeechBackend backend = SpeechBackend::Local;
  SpeechService::ParseBackend(settings.speech, backend);  // CLI11 has checked the name
  if (!settings.content.empty()) platform::Paths::SetContentFolder(settings.content);
  if (!settings.data.empty()) platform::Paths::SetDataFolder(settings.data);
  platform::Settings::Reload();
  platform::Log::SetPrintLevel(platform::LogLevel::Warning);
  SpeechService::SetBackend(backend);
  if (!CheckDeployment(backend)) return 1;

  const platform::WavDecoder::Result audio = platform::WavDecoder::LoadWavFile(settings.file);
  if (!audio.clip) {
    std::cerr << "velmora transcribe: " << audio.error << "\n";
    return 1;
  }

  platform::Engine engine;
  platform::Microphone microphone;
  auto& device = microphone.AddDevice<platform::MicrophoneFileDevice>("File " + settings.file, audio.clip);
  auto& recogniser = engine.CreateScene("Transcribe").CreateRoot("Speech Recogniser").AddComponent<SpeechRecognitionManager>();
  const std::vector<std::string> expected = SplitPhrases(settings.expect);
  for (const std::string& phrase : expected) recogniser.AddExpectedPhrase(&settings, phrase);
  if (!SetUp(engine, recogniser, backend)) return 1;

  // The file starts playing when the microphone opens, at the frame after this subscription.
  recogniser.PhraseCompletedEvent.AddListener({&settings, 0}, [](const std::string& phrase) {
    std::printf("[%.2f s] %s\n", platform::Time::GameTimeExact(), phrase.c_str());
    std::fflush(stdout);
  });
  StepDecoded(engine, recogniser);
  // Bounded by the file's length, in case the microphone never opens.
  const double playEnds = platform::Time::GameTimeExact() + double(audio.clip->LengthSeconds()) + 1.0;
  while (device.IsPlaying() && platform::Time::GameTimeExact() < playEnds) StepDecoded(engine, recogniser);
  const double silenceEnds = platform::Time::GameTimeExact() + kTrailingSilenceSeconds;
  while (platform::Time::GameTimeExact() < silenceEnds) StepDecoded(engine, recogniser);

  // Closing the stream makes the recogniser hand over what it still holds; the listener stays
  // until those last results are in.
  if (auto* service = recogniser.Service()) {
    service->StopListening();
    if (!WaitReal([&] { return !service->IsBusy(); }, kFinishTimeout))
      std::cerr << "velmora transcribe: gave up waiting for the last results of the recogniser\n";
  }
  engine.Step();
  recogniser.PhraseCompletedEvent.RemoveListener({&settings, 0});
  engine.Step();
  const auto* cloud = dynamic_cast<const platform::speech::WatsonClient*>(recogniser.Service());
  if (cloud && !cloud->Reached()) {
    std::cerr << "velmora transcribe: the watson recogniser could not be reached; nothing was transcribed (see the "
                 "log above)\n";
    return 1;
  }
  return 0;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static TranscribeSettings settings;
  auto* cmd = app.add_subcommand("transcribe", "Play a WAV file into the speech recogniser and print each phrase it hears");
  cmd->add_option("file", settings.file, "WAV file to play into the microphone")->required()->check(CLI::ExistingFile);
  cmd->add_option("--speech", settings.speech, "Speech recogniser: local (default) or watson")
      ->check(CLI::IsMember({"local", "watson"}));
  cmd->add_option("--expect", settings.expect, "Phrases being listened for, separated by |");
  cmd->add_option("--content", settings.content, "Content folder (default: the installed content)")
      ->check(CLI::ExistingDirectory);
  cmd->add_option("--data", settings.data, "Persistent data folder, where the settings file lives");
  cmd->callback([&exitCode] { exitCode = Transcribe(settings); });
});

}  // namespace
}  // namespace velmora::app
