/*
 * Opens a mouth to match the loudness of a playing audio source. OnCreate fills in references that
 * were left unset and records the jaw's rest rotation and the blend shape's index. Each late frame
 * then measures the sound around the play position, maps it to an opening from 0 to 1, smooths
 * that over time and writes it to the jaw and the face, whichever exist.
 */
#include "platform/animation/LipSync.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/AudioSource.h"
#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace platform {

VELMORA_REGISTER_ROOT(LipSync) {
  type.Field("audioSource", &LipSync::audioSource)
      .Field("jaw", &LipSync::jaw)
      .Field("face", &LipSync::face)
      .Field("mouthBlendShape", &LipSync::mouthBlendShape)
      .Field("jawOpenAngle", &LipSync::jawOpenAngle)
      .Field("silenceLevel", &LipSync::silenceLevel)
      .Field("fullLevel", &LipSync::fullLevel)
      .Field("attackTime", &LipSync::attackTime)
      .Field("releaseTime", &LipSync::releaseTime);
}

namespace {
// The stretch of the clip measured each frame, centred on the play position: about a syllable's
// onset, so that the mouth neither flutters with single waves nor lags the voice.
constexpr float kWindowSeconds = 0.04f;
}  // namespace

void LipSync::OnCreate() {
  if (!audioSource) audioSource = GetNode().GetComponentInChildren<AudioSource>(true);
  if (Humanoid* humanoid = GetNode().GetComponentInParent<Humanoid>(); humanoid && humanoid->Bind()) {
    if (!jaw) jaw = humanoid->Bone(HumanBone::Jaw);
    if (!face) face = humanoid->Face();
  }
  // The rest rotation is taken once, and every later pose is built from it, so the opening never
  // accumulates from frame to frame.
  if (Node* j = jaw.Get()) jawRest_ = j->LocalRotation();
  if (SkinnedMeshRenderer* f = face.Get()) mouthIndex_ = f->GetBlendShapeIndex(mouthBlendShape);
}

// Maps loudness between the two levels to 0..1, then takes the square root. With levels 0.1 and
// 0.5, an rms of 0.2 gives 0.25 and so an opening of 0.5. The lower bound on the divisor covers
// levels that are equal or reversed.
float LipSync::OpeningFor(float rms) const {
  if (rms <= silenceLevel) return 0.0f;
  const float t = std::clamp((rms - silenceLevel) / std::max(fullLevel - silenceLevel, 1e-6f), 0.0f, 1.0f);
  return std::sqrt(t);  // quiet speech still parts the lips
}

float LipSync::Loudness() const {
  const AudioSource* source = audioSource.Get();
  if (!source || !source->IsPlaying() || source->mute || !source->clip) return 0.0f;
  const AudioClip& clip = *source->clip;
  const int channels = std::max(clip.Channels(), 1);
  const int half = std::max(1, int(kWindowSeconds * 0.5f * float(clip.Frequency())));
  const int at = source->TimeSamples();
  // The window is cut at the clip's ends, and an empty one counts as silence. At 48000 Hz it
  // reaches about 960 frames to each side.
  const int from = std::max(0, at - half), to = std::min(clip.LengthFrames(), at + half);
  if (to <= from) return 0.0f;
  const auto& samples = clip.Samples();
  double sum = 0.0;
  // Samples are interleaved, so frame positions are multiplied by the channel count and all
  // channels add to one mean.
  for (size_t i = size_t(from) * size_t(channels); i < size_t(to) * size_t(channels); ++i) sum += double(samples[i]) * samples[i];
  return float(std::sqrt(sum / double((to - from) * channels))) * source->volume;
}

void LipSync::OnLateFrame() {
  const float target = OpeningFor(Loudness());
  const float dt = Time::DeltaTime();
  const float tau = target > opening_ ? attackTime : releaseTime;
  // An exponential approach whose speed does not depend on the frame rate: a frame as long as
  // `tau` covers about 63% of the gap. A time of 0 or less jumps straight to the target.
  opening_ += (target - opening_) * (tau > 0.0f ? 1.0f - std::exp(-dt / tau) : 1.0f);
  if (opening_ < 0.01f && target == 0.0f) opening_ = 0.0f;  // shut, rather than ever less open
  if (Node* j = jaw.Get()) j->SetLocalRotation(jawRest_ * math::AngleAxis(jawOpenAngle * opening_, {1, 0, 0}));
  // Blend shape weights run to 100, so an opening of 0.5 sets 50.
  if (SkinnedMeshRenderer* f = face.Get(); f && mouthIndex_ >= 0) f->SetBlendShapeWeight(mouthIndex_, 100.0f * opening_);
}

}  // namespace platform
