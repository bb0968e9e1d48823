// The local recogniser end to end below the manager: synthesized speech handed over in
// half-second blocks at the capture rate, results collected from the main-thread queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "platform/core/MainThreadQueue.h"
#include "platform/log/Log.h"
#include "platform/speech/PocketSphinxClient.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "support/TempFolder.h"

namespace {

using platform::AudioClip;
using platform::speech::AudioData;
using platform::speech::PocketSphinxClient;
using platform::speech::SpeechRecognitionEvent;
using platform::speech::SpeechSynthesizer;
using platform::speech::SpokenLine;

constexpr int kCaptureRate = 22050;
const std::string kPronunciations = VELMORA_SOURCE_DIR "/content/speech/pronunciations.txt";

struct Heard {
  bool final = false;
  std::string transcript;
  bool onMainThread = false;
};

class PocketSphinxClientTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::MainThread().Drain(); }

  std::unique_ptr<PocketSphinxClient> MakeClient(PocketSphinxClient::Options options = {}) {
    if (options.pronunciationsFile.empty()) options.pronunciationsFile = kPronunciations;
    auto client = std::make_unique<PocketSphinxClient>(std::move(options));
    client->SetErrorCallback([this](const std::string& error) { errors.push_back(error); });
    return client;
  }
  bool Start(PocketSphinxClient& client) {
    const auto mainThread = std::this_thread::get_id();
    return client.StartListening([this, mainThread](const SpeechRecognitionEvent& event) {
      for (const auto& result : event.results)
        heard.push_back({result.final, result.alternatives.at(0).transcript, std::this_thread::get_id() == mainThread});
    });
  }
  // Speaks `lines` in `voice` with silence around them and hands the audio over in half-second blocks.
  static void Speak(PocketSphinxClient& client, const std::vector<std::string>& lines, double trailingSilence = 1.0,
                    const std::string& voice = "en-us") {
    SpeakOverHiss(client, lines, 0.0, 0.0f, trailingSilence, voice);
  }
  // Speaks `lines` after `leadSeconds` more of silence, all of it over white noise of `hiss`
  // peak amplitude (a microphone's own), as a trainee who waits before speaking.
  static void SpeakOverHiss(PocketSphinxClient& client, const std::vector<std::string>& lines, double leadSeconds,
                            float hiss, double trailingSilence = 1.0, const std::string& voice = "en-us") {
    std::vector<SpokenLine> spoken;
    for (const auto& line : lines) spoken.push_back({line, voice});
    SpeechSynthesizer synthesizer;
    auto script = synthesizer.SynthesizeScript(spoken, 1.0);
    ASSERT_TRUE(script.clip);
    auto clip = SpeechSynthesizer::Resample(*script.clip, kCaptureRate);
    std::vector<float> samples(size_t(leadSeconds * kCaptureRate), 0.0f);
    samples.insert(samples.end(), clip->Samples().begin(), clip->Samples().end());
    samples.resize(size_t((leadSeconds + script.spans.back().voicedEnd + trailingSilence) * kCaptureRate), 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-hiss, hiss);
    if (hiss > 0.0f)
      for (float& v : samples) v += noise(random);
    const size_t half = kCaptureRate / 2;
    for (size_t at = 0; at < samples.size(); at += half) {
      std::vector<float> block(samples.begin() + at, samples.begin() + std::min(samples.size(), at + half));
      float peak = 0.0f;
      for (float v : block) peak = std::max(peak, std::abs(v));
      client.OnListen({AudioClip::FromSamples("Recording", std::move(block), 1, kCaptureRate), peak});
    }
  }
  // Runs the main-thread queue until the worker has decoded everything, for at most a minute.
  static bool Settle(PocketSphinxClient& client) { return WaitIdle(client, true); }
  static bool WaitIdle(PocketSphinxClient& client, bool drain) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
      if (drain) platform::MainThread().Drain();
      if (!client.IsBusy()) {
        if (drain) platform::MainThread().Drain();
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  std::vector<std::string> Finals() const {
    std::vector<std::string> finals;
    for (const auto& h : heard)
      if (h.final) finals.push_back(h.transcript);
    return finals;
  }

  std::vector<Heard> heard;
  std::vector<std::string> errors;
};

TEST_F(PocketSphinxClientTest, ExpectedPhrasesAreHeardExactlyOnTheMainThreadWithInterimsFirst) {
  auto client = MakeClient();
  client->SetExpectedPhrases({"I am ready", "Hello, Marla!", "try again", "next"});
  ASSERT_TRUE(Start(*client));
  Speak(*client, {"Hello Marla", "I am ready", "Try again"}, 1.0, "rms");
  ASSERT_TRUE(Settle(*client));
  EXPECT_EQ(Finals(), (std::vector<std::string>{"hello marla", "i am ready", "try again"}));
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](const Heard& h) { return h.onMainThread; }));
  // Each final follows the interim hypotheses of its utterance.
  ASSERT_FALSE(heard.empty());
  EXPECT_TRUE(heard.back().final);
  EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const Heard& h) { return !h.final; }));
  EXPECT_TRUE(errors.empty());
}

TEST_F(PocketSphinxClientTest, OtherSentencesAreNotTurnedIntoAnExpectedPhrase) {
  auto client = MakeClient();
  const std::vector<std::string> phrases = {"yes", "no", "start", "continue", "i am ready"};
  client->SetExpectedPhrases(phrases);
  ASSERT_TRUE(Start(*client));
  // Short replies are short enough to pass for a phrase, and a grammar of the phrases alone takes
  // one of them for "start" or "yes".
  Speak(*client, {"The coffee machine is broken again", "Sure", "I see", "Thanks", "Could you tell me more about what happened"});
  ASSERT_TRUE(Settle(*client));
  const auto finals = Finals();
  EXPECT_FALSE(finals.empty());
  for (const auto& final : finals) EXPECT_EQ(std::count(phrases.begin(), phrases.end(), final), 0) << final;
}

TEST_F(PocketSphinxClientTest, FirstPhraseAfterSecondsOfHissIsHeard) {
  // The detection takes the first moments of hiss for speech; had the engine learnt the
  // spectrum of that empty utterance, it would hear the phrase after it as other words.
  auto client = MakeClient();
  client->SetExpectedPhrases({"I'm ready", "try again", "next", "continue"});
  ASSERT_TRUE(Start(*client));
  SpeakOverHiss(*client, {"I'm ready", "Try again"}, 2.0, 0.002f);
  ASSERT_TRUE(Settle(*client));
  EXPECT_EQ(Finals(), (std::vector<std::string>{"i'm ready", "try again"}));
}

TEST_F(PocketSphinxClientTest, StopListeningDecodesTheUtteranceInProgressWithoutInterims) {
  auto client = MakeClient();
  client->Settings().interimResults = false;
  client->SetExpectedPhrases({"continue", "start"});
  ASSERT_TRUE(Start(*client));
  Speak(*client, {"continue"}, 0.05, "slt");
  client->StopListening();
  EXPECT_FALSE(client->IsListening());
  ASSERT_TRUE(Settle(*client));
  EXPECT_EQ(Finals(), std::vector<std::string>{"continue"});
  EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](const Heard& h) { return h.final; }));
  // Audio handed over after the stream ended is ignored.
  Speak(*client, {"start"});
  ASSERT_TRUE(Settle(*client));
  EXPECT_EQ(Finals().size(), 1u);
}

TEST_F(PocketSphinxClientTest, MissingModelRefusesToListenAndNamesThePath) {
  testing_support::TempFolder empty;
  platform::LogCapture log;
  auto client = MakeClient({empty.Path(), "", 50});
  EXPECT_TRUE(log.ContainsFragment(empty.Path() + "/en-us"));
  EXPECT_FALSE(Start(*client));
  EXPECT_FALSE(client->IsListening());
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(empty.Path()), std::string::npos);
}

TEST_F(PocketSphinxClientTest, ResultsQueuedForAClientThatIsGoneAreDropped) {
  auto client = MakeClient();
  ASSERT_TRUE(Start(*client));
  Speak(*client, {"yes"});
  ASSERT_TRUE(WaitIdle(*client, false));
  client.reset();
  platform::MainThread().Drain();
  EXPECT_TRUE(heard.empty());
}

}  // namespace
