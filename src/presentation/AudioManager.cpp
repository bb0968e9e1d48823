/*
 * Plays ambient sound through one reused source and each one-shot clip through a temporary child
 * node. Because every one-shot has its own source, clips can overlap without cutting each other or
 * the ambient sound off.
 */
#include "presentation/AudioManager.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::audio {

VELMORA_REGISTER_ROOT(AudioManager) {}

void AudioManager::OnCreate() {
  platform::Node& node = GetNode().CreateChild("Ambient Audio Source");
  auto& source = node.AddComponent<platform::AudioSource>();
  source.loop = true;
  ambientAudioSource = &source;
}

void AudioManager::PlayAmbient(platform::AudioClipPtr clip) {
  // Stopped before the clip is swapped, so the source is not playing while its clip changes.
  StopAmbient();
  if (!ambientAudioSource) return;
  ambientAudioSource->clip = std::move(clip);
  ambientAudioSource->Play();
}

void AudioManager::StopAmbient() {
  if (ambientAudioSource) ambientAudioSource->Stop();
}

void AudioManager::PlayClipAt(platform::AudioClipPtr clip, platform::Vec3 position) {
  if (!clip) return;
  platform::Node& node = GetNode().CreateChild("sfx-" + clip->Name());
  node.SetPosition(position);
  auto& source = node.AddComponent<platform::AudioSource>();
  source.clip = clip;
  source.loop = false;
  source.Play();
  // The delay equals the clip's length: a clip of 1.5 seconds keeps its node for 1.5 seconds.
  platform::Destroy(&node, clip->LengthSeconds());
}

}  // namespace quillfern::audio
