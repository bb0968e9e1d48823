#pragma once
// Moves a face's jaw and mouth from the voice that plays through an audio source: each late
// frame tick it measures the loudness of the clip around the source's play position (which
// moves in game time, with or without a sound card) and opens the mouth that far, quickly as
// the voice rises and a little more slowly as it falls; below the silence level the mouth
// closes. The jaw turns about its x axis (the chin goes down), and the mouth's blend shape is
// set to match. Bones and the face mesh come from the character's Humanoid when not authored.
#include <string>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

class AudioSource;
class Node;
class SkinnedMeshRenderer;

class LipSync : public Component {
 public:
  /// The voice; found on this node or below it when not set.
  Ref<AudioSource> audioSource;
  /// The jaw bone, and the mesh with the mouth's blend shape (each optional).
  Ref<Node> jaw;
  Ref<SkinnedMeshRenderer> face;
  /// Name of the blend shape that opens the mouth.
  std::string mouthBlendShape = "MouthOpen";
  /// Turn of the jaw, in degrees, when the mouth is fully open.
  float jawOpenAngle = 13.0f;
  /// Loudness (RMS of the samples, 0–1) below which the mouth is closed, and at which it is fully open.
  float silenceLevel = 0.012f;
  float fullLevel = 0.16f;
  /// Time constants of opening and of closing, in seconds.
  float attackTime = 0.035f;
  float releaseTime = 0.07f;

  /// How open the mouth is now, 0 (closed) to 1.
  float Opening() const { return opening_; }
  /// The opening that loudness `rms` asks for, 0–1.
  float OpeningFor(float rms) const;

 protected:
  void OnCreate() override;
  void OnLateFrame() override;

 private:
  float Loudness() const;
  float opening_ = 0.0f;
  Quat jawRest_{1, 0, 0, 0};
  int mouthIndex_ = -1;
};

}  // namespace platform
