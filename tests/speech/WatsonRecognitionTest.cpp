// The recogniser manager with the real cloud client against the loopback service: phrases from
// the wire reach the phrase event, and an unusable message or a dropped connection is reported
// through the debug log, after which recognition resumes on a new stream by itself.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "support/WatsonLoopbackServer.h"
#include "support/TempFolder.h"
#include "voice/SpeechRecognitionManager.h"

namespace {

using platform::speech::SpeechBackend;
using platform::speech::SpeechService;
using quillfern::voice::SpeechRecognitionManager;
using velmora::test::WatsonLoopbackServer;

// TearDown clears these four; SetUp sets three of them and leaves the model variable alone.
constexpr const char* kVariables[] = {"VELMORA_STT_APIKEY", "VELMORA_STT_URL", "VELMORA_STT_MODEL", "VELMORA_IAM_URL"};

// Builds one result message as compact JSON: a `results` array holding a single final result with
// a single alternative, whose `transcript` is the given text exactly as passed, spaces and
// capitals included.
std::string Final(const std::string& transcript) {
  return nlohmann::json{{"result_index", 0},
                        {"results", {{{"final", true}, {"alternatives", {{{"transcript", transcript}}}}}}}}
      .dump();
}

class WatsonRecognitionTest : public ::testing::Test {
 protected:
  // The order matters at the end: the data folder, backend, token reply, environment and
  // microphone audio are in place before the manager component is added, so nothing it reads from
  // its first hook on is still unset. The clip holds 22050 * 60 samples at 22050 per second, which
  // is 60 s of sound.
  void SetUp() override {
    platform::Paths::SetDataFolder(data.Path());
    platform::Settings::Reload();
    SpeechService::SetFactory({});
    SpeechService::SetBackend(SpeechBackend::Watson);
    server.SetTokenReply(200, nlohmann::json{{"access_token", "token"}, {"expires_in", 3600}}.dump());
    ::setenv("VELMORA_STT_APIKEY", "key", 1);
    ::setenv("VELMORA_STT_URL", server.Url().c_str(), 1);
    ::setenv("VELMORA_IAM_URL", server.TokenUrl().c_str(), 1);
    // Loud enough that every block is sent.
    device.Feed(platform::AudioClip::FromSamples("voice", std::vector<float>(22050 * 60, 0.3f), 1, 22050));
    manager = &engine.CreateScene("Test").CreateRoot("Recogniser").AddComponent<SpeechRecognitionManager>();
  }
  void TearDown() override {
    // The environment belongs to the whole process, so values left behind would reach later tests
    // in the same binary.
    for (const char* name : kVariables) ::unsetenv(name);
    SpeechService::SetBackend(SpeechBackend::Local);
  }
  // Runs frames, letting real time pass for the network, until `done`; false after 10 s.
  bool RunUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tested before the clock, so one that already holds returns true without
    // stepping a frame.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      engine.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  // The number of streams whose start message and first audio have arrived.
  size_t StreamsWithAudio() const {
    size_t count = 0;
    // Each session adds 0 or 1. The test waits for exactly 1, 2 and then 3, so it relies on ended
    // streams staying in the server's list.
    for (const auto& session : server.Sessions()) count += !session.texts.empty() && !session.audio.empty();
    return count;
  }
  bool Logged(const std::string& entry) const {
    const auto& log = manager->DebugInfo();
    return std::find(log.begin(), log.end(), entry) != log.end();
  }

  testing_support::TempFolder data;
  WatsonLoopbackServer server;
  platform::Engine engine;
  platform::Microphone microphone;
  // Bound to a device created inside `microphone`, so it has to be declared after it.
  platform::MicrophoneFileDevice& device = microphone.AddDevice<platform::MicrophoneFileDevice>("Test microphone");
  // Points at a component held by a node of `engine`; it must not be used once that scene is gone.
  SpeechRecognitionManager* manager = nullptr;
  std::vector<std::string> phrases;
};

TEST_F(WatsonRecognitionTest, PhrasesArriveAndRecognitionResumesAfterBadMessagesAndDrops) {
  ASSERT_TRUE(RunUntil([&] { return manager->Service() != nullptr; }));
  engine.RunFor(1.1);
  manager->PhraseCompletedEvent.AddListener({this, 0}, [this](const std::string& p) { phrases.push_back(p); });
  ASSERT_TRUE(RunUntil([&] { return StreamsWithAudio() == 1; }));

  server.Send(Final(" Hello There "));
  ASSERT_TRUE(RunUntil([&] { return !phrases.empty(); }));
  // The phrase was sent as " Hello There ", so this also checks that it arrives trimmed and in
  // lower case.
  EXPECT_EQ(phrases, std::vector<std::string>{"hello there"});

  server.Send("{\"surprise\": true}");
  // A count of 2 can only come from a second session with its own start message and audio, which
  // proves the restart.
  ASSERT_TRUE(RunUntil([&] { return StreamsWithAudio() == 2; }));
  EXPECT_TRUE(Logged("Error occurred: malformed message from the speech service: {\"surprise\": true}"));

  server.Drop();
  ASSERT_TRUE(RunUntil([&] { return StreamsWithAudio() == 3; }));
  const auto& log = manager->DebugInfo();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& entry) {
    // `rfind` with position 0 matches only at the start of the entry. The text is compared up to
    // the colon because the port after it differs from run to run.
    return entry.rfind("Error occurred: lost the connection to the speech service at 127.0.0.1:", 0) == 0;
  }));

  server.Send(Final("still listening"));
  // Exactly two phrases also means that neither the unusable message nor the drop produced one.
  ASSERT_TRUE(RunUntil([&] { return phrases.size() == 2; }));
  EXPECT_EQ(phrases.back(), "still listening");
  EXPECT_TRUE(manager->Active());
}

}  // namespace
