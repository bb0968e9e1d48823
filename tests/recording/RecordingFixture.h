#pragma once
// The shipped recording step in a copy of the shipped content, with a microphone fed from clips
// and a scripted speech client: tests press its buttons, play sound into the room, deliver
// phrases and read what the step stored and showed.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "recording/RecordingSequence.h"
#include "support/ShippedStepFixture.h"
#include "voice/ScriptedSpeechToText.h"

namespace recording_test {

struct RecordingFixture : testing_support::ShippedStepFixture {
  std::shared_ptr<testing_support::SpeechJournal> journal = std::make_shared<testing_support::SpeechJournal>();
  std::unique_ptr<platform::Microphone> microphone;
  platform::MicrophoneFileDevice* device = nullptr;
  /// Game times at which Marla's animator entered each state, by state name.
  std::vector<std::pair<std::string, double>> marlaStates;

  /// A microphone with one device unless `withMicrophone` is false (no device at all).
  explicit RecordingFixture(bool withMicrophone = true);
  ~RecordingFixture() override;

  /// Plays the shipped recording step, then the templates `after`, and waits until the step's
  /// start button shows; `beforeStart` runs once the step is made, before its first frame.
  void PlayRecordingStep(const std::function<void()>& beforeStart = {}, const std::vector<std::string>& after = {});
  /// The step.
  quillfern::velmora::RecordingSequence& StepComponent() const;
  /// Presses a button of the step by its node's name, wherever it sits below the step.
  void Press(const std::string& button) const;
  /// Presses start and runs through the 3-second lead-in until the recording proper runs.
  void StartAnswer();
  /// Presses stop and runs until the swap button shows.
  void FinishAnswer();
  /// Feeds `seconds` of sound at amplitude `level` (0: digital silence) into the microphone.
  void Sound(double seconds, float level);
  /// Runs frames until the log holds `line`, each frame waiting for local file reads still in
  /// flight on the HTTP client's thread (in real time a read lands within a frame).
  void RunUntilLogged(const std::string& line);
  /// How often Marla's animator entered `state`.
  int TimesEntered(const std::string& state) const;
  /// The one line the step shows the trainee about a problem ("" when it shows none).
  std::string Notice() const;
  /// The data folder's "recording.wav" (empty when missing).
  std::vector<std::uint8_t> RecordingFile() const;
  /// Writes an earlier take's "recording.wav" of `frames` frames into the data folder; its bytes.
  std::vector<std::uint8_t> WriteEarlierTake(int frames = 4000) const;
  std::string DataFolder() const { return folder.Path() + "/data"; }
};

}  // namespace recording_test
