/*
 * Drives the shipped recording step with a microphone device fed from memory and a scripted speech
 * client. The constructor sets up the data folder, settings, speech factory and microphone, so
 * PlayRecordingStep must come after it. StartAnswer and FinishAnswer press a button and run frames
 * until the next pill is active, while Sound queues audio without running a frame. What Marla's
 * animator does is collected in marlaStates, which TimesEntered counts.
 */
#include "recording/RecordingFixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/animation/Animator.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/speech/SpeechService.h"
#include "platform/ui/TextLabel.h"
#include "voice/SavWav.h"
#include "vr/VRButton.h"

namespace recording_test {

using platform::speech::SpeechService;
using quillfern::velmora::RecordingSequence;

RecordingFixture::RecordingFixture(bool withMicrophone) {
  // The folder must exist and be set before Settings::Reload, so that the reload works against
  // this test's folder and not the one set before it.
  std::filesystem::create_directories(DataFolder());
  platform::Paths::SetDataFolder(DataFolder());
  platform::Settings::Reload();
  SpeechService::SetBackend(platform::speech::SpeechBackend::Local);
  SpeechService::SetFactory(testing_support::ScriptedSpeechToText::Factory(journal));
  microphone = std::make_unique<platform::Microphone>();
  if (withMicrophone) device = &microphone->AddDevice<platform::MicrophoneFileDevice>("Trainee", nullptr);
}

RecordingFixture::~RecordingFixture() {
  // The factory is global and holds this fixture's journal; clearing it keeps the next test from
  // getting this script.
  SpeechService::SetFactory({});
  microphone.reset();
}

void RecordingFixture::PlayRecordingStep(const std::function<void()>& beforeStart, const std::vector<std::string>& after) {
  std::vector<std::string> templates = {"templates/steps/recording.json"};
  templates.insert(templates.end(), after.begin(), after.end());
  Play(templates);
  if (beforeStart) beforeStart();
  RunUntil([this] { return StepComponent().IsStarted(); });
  auto* marla = StepComponent().marlaAnimator.Get();
  ASSERT_TRUE(marla);
  // Entries begin here, so states entered before the step has started are not in the list.
  marla->stateEntered.Add([this](const std::string& state) { marlaStates.emplace_back(state, Now()); });
}

RecordingSequence& RecordingFixture::StepComponent() const { return StepAs<RecordingSequence>(); }

void RecordingFixture::Press(const std::string& button) const {
  // The first pill that holds the button wins. Whether that pill is showing is not checked here.
  for (const char* pill : {"Start Pill/", "Tips Pill/", "Recording Pill/", "Swap Pill/"})
    if (platform::Node* node = Step().Find(pill + button)) {
      node->GetComponent<quillfern::vr::VRButton>()->Clicked();
      return;
    }
  ADD_FAILURE() << "no button " << button;
}

void RecordingFixture::StartAnswer() {
  Press("Start");
  RunUntil([this] { return At("Recording Pill").ActiveInHierarchy(); });
}

void RecordingFixture::FinishAnswer() {
  Press("Stop");
  RunUntil([this] { return At("Swap Pill").ActiveInHierarchy(); }, 20.0);
}

void RecordingFixture::Sound(double seconds, float level) {
  // Half a second at level 0.5 gives 11025 samples (the fraction is cut off) that alternate 0.5,
  // -0.5.
  std::vector<float> samples(size_t(seconds * 22050), level);
  // A tone rather than a constant: the microphone's level is the peak of the squares.
  for (size_t i = 1; i < samples.size(); i += 2) samples[i] = -level;
  // Needs a device, so a fixture made without a microphone must not call this.
  device->Feed(platform::AudioClip::FromSamples("sound", std::move(samples), 1, 22050));
}

void RecordingFixture::RunUntilLogged(const std::string& line) {
  RunUntil([&] {
    while (platform::HttpClient::LocalReadsPending() > 0) std::this_thread::yield();
    return log.Contains(line);
  });
}

int RecordingFixture::TimesEntered(const std::string& state) const {
  int times = 0;
  // The comparison adds 1 or 0. The count covers the whole step, so a test of one stretch takes
  // the difference of two calls.
  for (const auto& [name, at] : marlaStates) times += name == state;
  return times;
}

std::string RecordingFixture::Notice() const {
  platform::Node& notice = At("Notice");
  return notice.ActiveInHierarchy() ? notice.GetComponent<platform::TextLabel>()->text : std::string();
}

std::vector<std::uint8_t> RecordingFixture::RecordingFile() const {
  // A missing file leaves the stream failed, the iterators compare equal at once, and the result
  // is empty.
  std::ifstream in(DataFolder() + "/recording.wav", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> RecordingFixture::WriteEarlierTake(int frames) const {
  EXPECT_TRUE(SavWav::Save("recording.wav", platform::AudioClip::FromSamples("earlier", std::vector<float>(size_t(frames), 0.25f), 1, 22050), false));
  return RecordingFile();
}

}  // namespace recording_test
