#pragma once
// The scene's sound service: one looping ambient source, and one-shot clips played at a place
// in the world on nodes that remove themselves when the clip is over.
#include "core/Singleton.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/math/Math.h"

namespace quillfern::audio {

class AudioManager : public core::Singleton<AudioManager> {
 public:
  /// The looping ambient source, on the child node "Ambient Audio Source" made with the manager.
  platform::Ref<platform::AudioSource> ambientAudioSource;

  /// Stops the ambient clip and loops `clip` in its place.
  void PlayAmbient(platform::AudioClipPtr clip);
  /// Stops the ambient clip.
  void StopAmbient();
  /// Plays `clip` once from a new child node "sfx-<clip name>" at the world `position`; the
  /// node is destroyed after the clip's length. An empty clip does nothing.
  void PlayClipAt(platform::AudioClipPtr clip, platform::Vec3 position);

 protected:
  /// Creates the ambient source (looping, not playing).
  void OnCreate() override;
};

}  // namespace quillfern::audio
