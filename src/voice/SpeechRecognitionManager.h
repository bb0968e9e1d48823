#pragma once
// The recogniser of the experience: while its phrase event has listeners it captures the
// default microphone into a one-second ring, hands every completed half-second to the speech
// client and raises each final transcript, trimmed and lower-cased, through PhraseCompletedEvent.
// The listener count is checked at every frame tick, which switches capture and the client's
// stream on and off. It also measures the input level, can keep a copy of everything captured
// (the recorded answer) and keeps a short log of what happened for the debug panel.
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/CountableStringEvent.h"
#include "core/Singleton.h"
#include "platform/audio/AudioClip.h"
#include "platform/core/Event.h"
#include "platform/routine/Routine.h"
#include "platform/speech/SpeechToText.h"

namespace quillfern::voice {

/// How much the recogniser writes to the log.
enum class Verbosity { None = 0, Verbose = 1 };

/// What became of the microphone at the last start of capture.
enum class CaptureState {
  Idle = 0,          ///< capture is off and nothing went wrong
  Capturing = 1,     ///< the microphone delivers audio
  NoMicrophone = 2,  ///< there was no microphone to open
  Disconnected = 3,  ///< the microphone went away while capturing
};

/// The phrase event: one final transcript per call.
using OnPhraseCompleted = core::CountableStringEvent;

class SpeechRecognitionManager : public core::Singleton<SpeechRecognitionManager> {
 public:
  /// Number of most recent sample frames the level looks at.
  static constexpr int SAMPLE_WINDOW = 400;
  /// Gain on the squared sample: a full-scale sample gives level 200.
  static constexpr float AMPLIFIER = 200.0f;

  /// Raised with each final transcript; recognition runs exactly while it has listeners.
  OnPhraseCompleted PhraseCompletedEvent;
  /// Raised with each final transcript right after PhraseCompletedEvent. Its listeners do not
  /// keep recognition running: it serves run reports and tools that only watch.
  platform::Event<const std::string&> PhraseHeard;
  /// Subscribes a do-nothing listener for 3 seconds, 5 seconds after start (authored).
  bool pingMicrophoneOnStart = false;
  /// Service URL (authored; the deployment setting wins when set).
  std::string _url;
  /// Recognition model (authored; the deployment setting wins when set); empty = "en-US_BroadbandModel".
  std::string _model;
  /// Length of the full recording in seconds (authored).
  int maxFullRecordingLengthSec = 90;
  /// Verbose adds diagnostic log lines (authored).
  Verbosity verbosity = Verbosity::None;

  /// Current input level, 0 to 200 (peak of sample squared times 200 over the last 400 frames);
  /// 0 when the microphone is not recording.
  float GetLevel();
  /// Whether every captured block is also copied into the full recording.
  bool KeepFullRecording() const { return _keepFullRecording; }
  /// Turns the full recording on or off; turning it on while recognition runs and no full
  /// recording exists creates one at once.
  void SetKeepFullRecording(bool value);
  /// The full-length copy of the input (null until first made). Audio past its end is dropped.
  const platform::AudioClipPtr& FullRecording() const { return _fullRecording; }
  /// Sample frames of input held by the full recording so far (from its start; at most its length).
  int FullRecordingFrames() const { return _fullRecording ? _fullRecordingCurrentSampleOffset : 0; }
  /// What became of the microphone at the last start of capture (the microphone going away later
  /// included); Idle once capture stops normally, and at every frame tick without listeners.
  CaptureState GetCaptureState() const { return captureState_; }
  /// True while the capture routine runs or the client is listening.
  bool Active() const;
  /// The rolling debug log, newest last, at most maxDebugInfoMessages entries.
  const std::deque<std::string>& DebugInfo() const { return debugInfo; }
  /// Stops recognition and every routine of the shared routine runner.
  void Destroy();

  /// Declares that `owner` listens for `phrase`; the client is told whenever the set changes.
  void AddExpectedPhrase(const void* owner, std::string phrase);
  /// Withdraws every phrase `owner` declared.
  void RemoveExpectedPhrases(const void* owner);
  /// The phrases declared by all owners, in the order first declared, each once.
  std::vector<std::string> ExpectedPhrases() const;
  /// The client, once created (null before and when creation failed).
  platform::speech::ISpeechToText* Service() const { return _service.get(); }

 protected:
  /// Starts creating the client (and the ping when asked).
  void OnFirstFrame() override;
  /// Switches recognition on or off to match the listener count.
  void OnFrame() override;
  /// Stops capture and the client's stream, and the creation routine.
  void OnDestroy() override;

 private:
  bool RecordingRunning() const { return _recordingRoutine.IsRunning(); }
  void SetRecognitionActive(bool value);
  void StartListening();
  void StartRecording();
  void StopRecording();
  void InitializeFullRecording();
  void AppendToFullRecording(const std::vector<float>& samples);
  void AppendDebugInfo(std::string msg);
  void OnError(const std::string& error);
  void InternalOnRecognize(const platform::speech::SpeechRecognitionEvent& event);
  void InternalOnRecognizeSpeaker(const std::vector<platform::speech::SpeakerLabelsResult>& result);
  void LogRecognizeDetails(const platform::speech::SpeechRecognitionResult& result);
  void SendExpectedPhrases();
  platform::Routine CreateService();
  platform::Routine RecordingHandler();
  platform::Routine PingMicrophone();

  std::string _iamApikey;  // from the deployment settings only; never logged
  std::vector<float> sampleBuffer;
  platform::RoutineHandle _recordingRoutine;  // reads as 0 (false) when no capture routine runs
  platform::RoutineHandle _createServiceRoutine;
  std::string _microphoneID;  // never set: the default device
  platform::AudioClipPtr _recording;
  int _recordingBufferSize = 1;
  int _recordingHZ = 22050;
  std::shared_ptr<platform::speech::IAuthenticator> _authenticator;
  std::unique_ptr<platform::speech::ISpeechToText> _service;
  bool _keepFullRecording = false;
  platform::AudioClipPtr _fullRecording;
  int _fullRecordingCurrentSampleOffset = 0;
  std::deque<std::string> debugInfo;
  int maxDebugInfoMessages = 6;
  std::vector<std::pair<const void*, std::string>> expectedPhrases_;
  CaptureState captureState_ = CaptureState::Idle;
};

}  // namespace quillfern::voice
