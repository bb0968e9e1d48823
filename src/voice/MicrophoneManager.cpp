/*
 * Records one take into a fixed-length clip, can end it after enough silence, and saves it as a
 * WAV file. StartRecording resets the state of the take; OnFrame adds up silent time from GetLevel
 * and calls StopRecording, which ends the device, runs SaveRecording and then raises the stop
 * event. lengthWhenSilenced carries the cut point from OnFrame to SaveRecording, so it has to be
 * set before the stop.
 */
#include "voice/MicrophoneManager.h"

#include <algorithm>
#include <charconv>

#include "platform/audio/Microphone.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "platform/time/Time.h"
#include "voice/SavWav.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(MicrophoneManager) {
  type.Field("shouldStopWhenSilence", &MicrophoneManager::shouldStopWhenSilence)
      .Field("silenceSecondsThreshold", &MicrophoneManager::silenceSecondsThreshold)
      .Field("silenceLevelThreshold", &MicrophoneManager::silenceLevelThreshold)
      .Field("recordingStoppedEvent", &MicrophoneManager::recordingStoppedEvent)
      .Method("StopRecording", &MicrophoneManager::StopRecording)
      .Method("SaveRecording", &MicrophoneManager::SaveRecording);
}

namespace {

std::string Decimal(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

void MicrophoneManager::StartRecording(const std::string& device, int lengthSec, int frequency) {
  // The previous take's file stays until this one replaces it whole: a run that ends before the
  // new take is saved still leaves the trainee their last recording.
  recordingClip.reset();
  deviceName = device;
  timeSinceSilence = 0.0f;
  // A silence point left by an earlier take would cut this one short when its caller stops it.
  lengthWhenSilenced = 0;
  auto* microphone = platform::Microphone::Current();
  recordingClip = microphone ? microphone->Start(device, false, lengthSec, frequency) : nullptr;
  recording = true;
  platform::Log::Info("Recording started");
}

void MicrophoneManager::StopRecording() {
  recording = false;
  if (auto* microphone = platform::Microphone::Current()) microphone->End(deviceName);
  platform::Log::Info("Recording stopped");
  SaveRecording();
  recordingStoppedEvent.Invoke();
}

void MicrophoneManager::SaveRecording() {
  // Zero means silence did not end the take, and a position at the clip's end leaves nothing to
  // cut. A stop at frame 48000 of a longer stereo clip keeps 48000 * 2 = 96000 values, since
  // samples are interleaved.
  if (recordingClip && lengthWhenSilenced > 0 && lengthWhenSilenced < recordingClip->LengthFrames()) {
    const int channels = recordingClip->Channels();
    std::vector<float> head(recordingClip->Samples().begin(),
                            recordingClip->Samples().begin() + std::ptrdiff_t(lengthWhenSilenced) * channels);
    recordingClip = platform::AudioClip::FromSamples("shortedClip", std::move(head), channels, recordingClip->Frequency());
  }
  // Listeners must expect a null clip: the event is raised even when no microphone delivered one,
  // and Save then returns false.
  RecordingSavedEvent().Invoke(recordingClip);
  // The writer has logged why when it could not write the file.
  if (SavWav::Save(RECORDING_FILENAME, recordingClip, false)) platform::Log::Info("Recording was saved");
}

platform::Event<const platform::AudioClipPtr&>& MicrophoneManager::RecordingSavedEvent() {
  static platform::Event<const platform::AudioClipPtr&> event;
  return event;
}

float MicrophoneManager::GetLevel() {
  if (sampleBuffer.empty()) sampleBuffer.resize(SAMPLE_WINDOW);
  auto* microphone = platform::Microphone::Current();
  // Until 400 frames are written the offset is negative and the level reads 0; without a
  // microphone it is -400, with the same result.
  const int offset = (microphone ? microphone->GetPosition(deviceName) : 0) - SAMPLE_WINDOW;
  if (offset < 0 || !recordingClip) return 0.0f;
  recordingClip->GetData(sampleBuffer, offset);
  float peak = 0.0f;
  // Squaring makes the sign irrelevant. A peak of 0.05 gives 0.0025 * 200 = 0.5, the default
  // silence threshold.
  for (float v : sampleBuffer) peak = std::max(peak, v * v);
  return peak * AMPLIFIER;
}

void MicrophoneManager::OnFrame() {
  if (!shouldStopWhenSilence || !recording) return;
  if (GetLevel() >= silenceLevelThreshold) {
    timeSinceSilence = 0.0f;
    return;
  }
  timeSinceSilence += platform::Time::DeltaTime();
  if (timeSinceSilence < float(silenceSecondsThreshold)) return;
  auto* microphone = platform::Microphone::Current();
  // Read before StopRecording ends the device. The silent stretch itself lies before this position
  // and stays in the saved take.
  lengthWhenSilenced = microphone ? microphone->GetPosition(deviceName) : 0;
  platform::Log::Info("Detected silence for " + Decimal(timeSinceSilence) + " seconds, stopping...");
  StopRecording();
}

}  // namespace quillfern::velmora
