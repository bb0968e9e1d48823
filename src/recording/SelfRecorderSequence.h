#pragma once
// A small step for trying out the self-recorder: buttons record the trainee's voice into
// "recording.wav" (10 s at 8000 Hz on the default microphone) together with a SelfRecorder, and
// play the file back beside the SelfRecorder's clip. It has no timeline of its own, so it ends
// shortly after its fade-in; its buttons work while it exists.
#include "flow/Sequence.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace platform {
class AudioSource;
}

class SelfRecorder;

namespace quillfern::velmora {

class MicrophoneManager;

class SelfRecorderSequence : public Sequence {
 public:
  /// Length of one recording, seconds, and its sample rate, hertz.
  static constexpr int RECORDING_SECONDS = 10;
  static constexpr int RECORDING_FREQUENCY = 8000;

  /// The recorder started, stopped and played with the voice (authored).
  platform::Ref<SelfRecorder> avatarRecorder;
  /// The microphone that records the voice into "recording.wav" (authored).
  platform::Ref<MicrophoneManager> microphoneManager;
  /// Plays the recorded voice back (authored).
  platform::Ref<platform::AudioSource> audioSource;

  /// Starts the recorder, then the microphone on the default device.
  void StartRecording();
  /// Stops the recorder, then the microphone (whose stop stops the recorder once more).
  void StopRecording();
  /// Loads "recording.wav" from the data folder; once loaded, plays it and the recorder's clip.
  void PlayBack();

 protected:
  /// The base's first frame, then follows the microphone's own stops (silence) with the recorder.
  void OnFirstFrame() override;
  /// Stops following the microphone.
  void OnDestroy() override;

 private:
  friend struct SelfRecorderSequenceRegistration;

  platform::ListenerId stoppedListener_ = 0;
};

}  // namespace quillfern::velmora
