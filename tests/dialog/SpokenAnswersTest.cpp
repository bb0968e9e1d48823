// The shipped options said aloud: flite's voice speaks into the microphone, the local recogniser
// hears it, and each option's voice button clicks, the other's not, in all three parts.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "dialog/ConversationFixture.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "platform/speech/SpeechSynthesizer.h"
#include "voice/SpeechRecognitionManager.h"
#include "voice/VelVoiceButton.h"
#include "vr/VRButton.h"

using quillfern::voice::SpeechRecognitionManager;

namespace dialog_test {
namespace {

struct SpokenAnswers : ConversationFixture {
  std::unique_ptr<platform::Microphone> microphone;
  platform::MicrophoneFileDevice* device = nullptr;
  platform::speech::SpeechSynthesizer synthesizer;
  int clicks[3] = {0, 0, 0};

  SpokenAnswers() {
    platform::Paths::SetDataFolder(folder.Path());
    platform::Settings::Reload();
    platform::speech::SpeechService::SetFactory({});
    platform::speech::SpeechService::SetBackend(platform::speech::SpeechBackend::Local);
    microphone = std::make_unique<platform::Microphone>();
    device = &microphone->AddDevice<platform::MicrophoneFileDevice>("Trainee", nullptr);
  }
  ~SpokenAnswers() override { microphone.reset(); }

  void Start() {
    StartConversation();
    for (int i : {1, 2}) Button(i).onClick.Add([this, i] { ++clicks[i]; });
  }
  // Says `text` into the microphone and steps frames until a trainee would have had the click:
  // the engine ends an utterance after half a second of silence and hears the microphone in
  // half-second blocks, so every event is due a second after the speech; half a second more is
  // slack.
  void Say(const std::string& text) {
    auto clip = synthesizer.Synthesize(text, "slt");
    ASSERT_TRUE(clip) << "flite could not speak " << text;
    device->Feed(clip);
    const double until = device->PlaysUntil() + 1.5;
    ASSERT_TRUE(StepHeard([&] { return Now() >= until; }));
  }
  // Steps frames in step with the recogniser, as a real-time run would go: a frame is stepped
  // only once the worker has decoded every block handed to it, so that frame delivers all its
  // results, and `done` is asked before it. Frames stepped while the worker decodes let it post
  // the last result just after a frame's drain and fall idle before the check: on a loaded
  // machine the click then came a frame after the test looked for it.
  bool StepHeard(const std::function<bool()>& done, double wallSeconds = 60.0) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
    const auto* recogniser = SpeechRecognitionManager::Instance();
    for (;;) {
      while (recogniser->Service() && recogniser->Service()->IsBusy()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      const bool finished = done();
      engine->Step();
      if (finished) return true;
      if (std::chrono::steady_clock::now() > deadline) return false;
    }
  }
};

TEST_F(SpokenAnswers, EachOptionSaidAloudClicksItsOwnButtonOnly) {
  Start();
  const auto& parts = *Controller().Dialog()->parts;
  for (size_t p = 0; p < parts.size(); ++p) {
    if (p > 0) PartStarted();
    PartEnded();
    RunUntil([&] { return Controller().CanUserInteract(); });
    const int right = parts[p].correctAnswer, wrong = 3 - right;
    // The wrong option first, while both buttons listen.
    clicks[1] = clicks[2] = 0;
    Say(parts[p].userOptions[size_t(wrong - 1)]);
    EXPECT_EQ(clicks[wrong], 1) << "part " << p + 1 << ": \"" << parts[p].userOptions[size_t(wrong - 1)] << "\"";
    EXPECT_EQ(clicks[right], 0) << "part " << p + 1;
    ASSERT_TRUE(StepHeard([&] { return ExplanationUp(); }));
    Node("Explanation/Got It").GetComponent<quillfern::vr::VRButton>()->Clicked();
    ASSERT_TRUE(StepHeard([&] { return OptionsUp(); }));
    Say(parts[p].userOptions[size_t(right - 1)]);
    EXPECT_EQ(clicks[right], 1) << "part " << p + 1 << ": \"" << parts[p].userOptions[size_t(right - 1)] << "\"";
    ASSERT_TRUE(StepHeard([&] { return !OptionsUp(); }));
  }
  ASSERT_EQ(answers.size(), 6u);
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].correct, i % 2 == 1) << i;
}

}  // namespace
}  // namespace dialog_test
