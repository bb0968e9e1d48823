/*
 * Drives a motion recorder and a microphone together, so that one press starts, stops or plays
 * both. Sound travels by file: PlayBack loads the microphone manager's recording from the data
 * folder, while the motion recorder plays the clip it holds. A listener on the microphone's stop
 * event, added on the first frame and removed on destroy, also stops the motion recorder when the
 * microphone stops without the button.
 */
#include "recording/SelfRecorderSequence.h"

#include <filesystem>

#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "recording/SelfRecorder.h"
#include "voice/MediaUtils.h"
#include "voice/MicrophoneManager.h"

namespace quillfern::velmora {

struct SelfRecorderSequenceRegistration {
  static void Describe(platform::TypeBuilder<SelfRecorderSequence>& type) {
    type.Field("avatarRecorder", &SelfRecorderSequence::avatarRecorder)
        .Field("microphoneManager", &SelfRecorderSequence::microphoneManager)
        .Field("audioSource", &SelfRecorderSequence::audioSource)
        .Method("StartRecording", &SelfRecorderSequence::StartRecording)
        .Method("StopRecording", &SelfRecorderSequence::StopRecording)
        .Method("PlayBack", &SelfRecorderSequence::PlayBack);
  }
};

VELMORA_REGISTER(SelfRecorderSequence, Sequence) { SelfRecorderSequenceRegistration::Describe(type); }

void SelfRecorderSequence::OnFirstFrame() {
  Sequence::OnFirstFrame();
  MicrophoneManager* microphone = microphoneManager.Get();
  if (!microphone) {
    platform::Log::Error("SelfRecorderSequence on '" + GetNode().Name() +
                         "' has no microphoneManager; its buttons record nothing");
    // Leaves stoppedListener_ unset, which OnDestroy checks before removing anything.
    return;
  }
  // The reference lapses with the step, so a stop after the step is gone reaches nothing.
  stoppedListener_ = microphone->recordingStoppedEvent.Add([recorder = avatarRecorder] {
    if (SelfRecorder* self = recorder.Get()) self->StopRecording();
  });
}

void SelfRecorderSequence::OnDestroy() {
  // Both can be missing here: the manager may be gone already, or the step may end before its
  // first frame added the listener.
  if (MicrophoneManager* microphone = microphoneManager.Get(); microphone && stoppedListener_)
    microphone->recordingStoppedEvent.Remove(stoppedListener_);
  stoppedListener_ = 0;
  Sequence::OnDestroy();
}

void SelfRecorderSequence::StartRecording() {
  if (SelfRecorder* recorder = avatarRecorder.Get()) recorder->StartRecording();
  if (MicrophoneManager* microphone = microphoneManager.Get())
    microphone->StartRecording("", RECORDING_SECONDS, RECORDING_FREQUENCY);
}

void SelfRecorderSequence::StopRecording() {
  if (SelfRecorder* recorder = avatarRecorder.Get()) recorder->StopRecording();
  // Should this raise the stop event, the listener stops the motion recorder a second time; that
  // stop only writes a log line, so the repeat changes no state.
  if (MicrophoneManager* microphone = microphoneManager.Get()) microphone->StopRecording();
}

void SelfRecorderSequence::PlayBack() {
  const std::string path =
      (std::filesystem::path(platform::Paths::DataFolder()) / MicrophoneManager::RECORDING_FILENAME).string();
  // Loading runs as a routine, so playback begins in the callback and not at the press.
  StartRoutine(MediaUtils::LoadAudioClip(path, [this](platform::AudioClipPtr clip) {
    // The loader has said why when the file could not be read.
    if (!clip) return;
    if (platform::AudioSource* source = audioSource.Get()) {
      source->clip = clip;
      source->Play();
    }
    // Started in the same callback as the sound, so the motion does not run ahead while the file
    // loads. When loading fails, neither plays.
    if (SelfRecorder* recorder = avatarRecorder.Get()) recorder->PlayRecording();
  }));
}

}  // namespace quillfern::velmora
