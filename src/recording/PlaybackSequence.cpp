/*
 * Replays the trainee's answer on the active avatar, motion and voice together.
 * BeforeTimelineStart finds the recorder, prepares the avatar, moves the viewer and starts both;
 * Timeline waits for the motion to finish and then leaves the view mode; AfterTimelineEnd stops
 * the motion and the voice. The recorder found at the start is kept for the later steps, while the
 * avatar is looked up anew each time.
 */
#include "recording/PlaybackSequence.h"

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "flow/Scenario.h"
#include "flow/ScenarioManager.h"
#include "platform/animation/LipSync.h"
#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "recording/VelmoraAvatarRecorder.h"
#include "vr/VRModes.h"

namespace quillfern::velmora {

struct PlaybackSequenceRegistration {
  static void Describe(platform::TypeBuilder<PlaybackSequence>& type) {
    type.Field("endMessage", &PlaybackSequence::endMessage);
  }
};

VELMORA_REGISTER(PlaybackSequence, Sequence) { PlaybackSequenceRegistration::Describe(type); }

namespace {

Avatar* ActiveAvatar() {
  AvatarManager* avatars = AvatarManager::Existing();
  return avatars ? avatars->activeAvatar() : nullptr;
}

// The node whose activity carries the avatar's voice. The lip sync may sit on the body itself,
// with its voice on a child: switching the body off would hide the avatar, so it is the voice's
// node that goes on and off.
platform::Node* VoiceNode(platform::LipSync& lipSync) {
  platform::AudioSource* voice = lipSync.audioSource.Get();
  return voice ? &voice->GetNode() : &lipSync.GetNode();
}

}  // namespace

void PlaybackSequence::BeforeTimelineStart() {
  Avatar* avatar = ActiveAvatar();
  recorder_ = avatar ? avatar->GetNode().GetComponent<VelmoraAvatarRecorder>() : nullptr;
  // A missing recorder does not end the step: the viewer is still placed and the voice still
  // plays, only without the motion.
  if (!recorder_) platform::Log::Error("VelmoraAvatarRecorder not found on active Avatar!");
  if (recorder_) recorder_->PrepareForPlayback();
  UpdatePosition();
  if (recorder_) recorder_->PlayAnimation();
  PlayVoice();
}

void PlaybackSequence::PlayVoice() {
  Avatar* avatar = ActiveAvatar();
  platform::LipSync* lipSync = avatar ? avatar->lipSync.Get() : nullptr;
  if (!lipSync) return;
  VoiceNode(*lipSync)->SetActive(true);
  platform::AudioSource* voice = lipSync->audioSource.Get();
  if (!voice) {
    platform::Log::Error("The lip sync of avatar '" + avatar->GetNode().Name() +
                         "' has no voice audio source; the answer is replayed without its voice");
    return;
  }
  voice->loop = false;
  ScenarioManager* scenarios = ScenarioManager::Instance();
  // With no active scenario the clip is cleared, so a clip left from an earlier playback is not
  // heard again.
  voice->clip = scenarios && scenarios->activeScenario ? scenarios->activeScenario->recording : nullptr;
  voice->Play();
}

bool PlaybackSequence::IsPlayingBack() const {
  VelmoraAvatarRecorder* playing = recorder_.Get();
  return playing && playing->IsPlayingback();
}

platform::Routine PlaybackSequence::Timeline() {
  // The motion is first polled one frame into the timeline. Without a recorder IsPlayingBack is
  // false at once, so the step moves on instead of waiting for ever.
  co_await platform::NextFrame();
  while (IsPlayingBack()) co_await platform::EndOfFrame();
  auto* modes = vr::VRModes::Instance();
  if (!vr::VRModes::IsXRCardboard()) {
    if (modes) {
      modes->ExitMagicWindow();
      modes->ResetMode();
    }
    co_return;
  }
  // In Cardboard the end message appears half a second after the motion ends and has three seconds
  // to be read, so the mode resets about 3.5 seconds after the motion.
  co_await platform::Wait(0.5);
  if (platform::Node* message = endMessage.Get()) message->SetActive(true);
  co_await platform::Wait(3.0);
  if (modes) modes->ResetMode();
}

void PlaybackSequence::AfterTimelineEnd() {
  if (VelmoraAvatarRecorder* playing = recorder_.Get()) playing->StopAnimation();
  Avatar* avatar = ActiveAvatar();
  if (platform::LipSync* lipSync = avatar ? avatar->lipSync.Get() : nullptr) VoiceNode(*lipSync)->SetActive(false);
}

}  // namespace quillfern::velmora
