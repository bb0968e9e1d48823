// The shipped options said aloud: flite's voice speaks into the microphone, the local recogniser
// hears it, and each option's voice button clicks, the other's not, in all three parts.
#include <gtest/gtest.h>

#include <memory>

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
  // Says `text` into the microphone and steps frames, waiting for the recogniser whenever it is
  // still decoding, until it has heard everything and a second more has passed.
  void Say(const std::string& text) {
    auto clip = synthesizer.Synthesize(text, "slt");
    ASSERT_TRUE(clip) << "flite could not speak " << text;
    device->Feed(clip);
    auto* recogniser = SpeechRecognitionManager::Instance();
    ASSERT_TRUE(StepUntil([&] {
      if (recogniser->Service() && recogniser->Service()->IsBusy()) return false;
      return !device->IsPlaying();
    }, 60.0));
    const double until = Now() + 1.0;
    ASSERT_TRUE(StepUntil([&] { return Now() >= until && !(recogniser->Service() && recogniser->Service()->IsBusy()); }, 60.0));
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
    ASSERT_TRUE(StepUntil([&] { return ExplanationUp(); }));
    Node("Explanation/Got It").GetComponent<quillfern::vr::VRButton>()->Clicked();
    ASSERT_TRUE(StepUntil([&] { return OptionsUp(); }));
    Say(parts[p].userOptions[size_t(right - 1)]);
    EXPECT_EQ(clicks[right], 1) << "part " << p + 1 << ": \"" << parts[p].userOptions[size_t(right - 1)] << "\"";
    ASSERT_TRUE(StepUntil([&] { return !OptionsUp(); }));
  }
  ASSERT_EQ(answers.size(), 6u);
  for (size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(answers[i].correct, i % 2 == 1) << i;
}

}  // namespace
}  // namespace dialog_test
