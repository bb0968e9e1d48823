#pragma once
// Records the trainee's voice into one clip, stops by itself after a stretch of silence when
// asked to, writes the result as "recording.wav" in the persistent data folder and hands it on
// to whoever keeps the trainee's answer (the scenario flow). The streaming recogniser opens the microphone on its own and does not use
// this component.
#include <string>
#include <vector>

#include "core/Singleton.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Event.h"

namespace quillfern::velmora {

/// Raised after each stop, once the file is saved.
using RecordingStopped = platform::Event<>;

class MicrophoneManager : public core::Singleton<MicrophoneManager> {
 public:
  /// Name of the saved file in the persistent data folder.
  static constexpr const char* RECORDING_FILENAME = "recording.wav";
  /// Number of most recent sample frames the level looks at.
  static constexpr int SAMPLE_WINDOW = 400;
  /// Gain on the squared sample: a full-scale sample gives level 200.
  static constexpr float AMPLIFIER = 200.0f;

  /// Stop automatically after silence (authored).
  bool shouldStopWhenSilence = false;
  /// Seconds of continuous silence that stop the recording (authored).
  int silenceSecondsThreshold = 2;
  /// Level (0..200) below which the input counts as silence (authored).
  float silenceLevelThreshold = 0.5f;
  /// Write position (sample frames) when silence stopped the recording; 0 when it did not.
  int lengthWhenSilenced = 0;
  /// Seconds of the current silent stretch.
  float timeSinceSilence = 0.0f;
  /// True while a recording runs.
  bool recording = false;
  /// Device of the running recording (empty = default).
  std::string deviceName;
  /// The clip being recorded, later the saved clip.
  platform::AudioClipPtr recordingClip;
  /// Raised after each stop, once the file is saved (authored bindings allowed).
  RecordingStopped recordingStoppedEvent;

  /// Starts a non-looping recording of `lengthSec` seconds at `frequency` hertz on `device`
  /// (empty = default); the previous recording's file stays until this one is saved over it.
  void StartRecording(const std::string& device, int lengthSec, int frequency);
  /// Ends the recording, saves it and raises recordingStoppedEvent.
  void StopRecording();
  /// Shortens the clip to the silence point if needed, raises RecordingSavedEvent with it and
  /// writes "recording.wav".
  void SaveRecording();
  /// Raised by every manager with the clip being saved, before the file is written; the scenario
  /// flow stores it on the active scenario. Lives for the whole process.
  static platform::Event<const platform::AudioClipPtr&>& RecordingSavedEvent();
  /// Current input level, 0 to 200: the peak of sample squared times 200 over the last 400 frames.
  float GetLevel();

 protected:
  /// The silence stop, while asked for and recording.
  void OnFrame() override;

 private:
  std::vector<float> sampleBuffer;
};

}  // namespace quillfern::velmora
