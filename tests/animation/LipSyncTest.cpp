// Lip sync on a shipped face, driven by synthesized speech played in game time: the jaw and the
// mouth's blend shape follow the voice's loudness and stay shut in its silences.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/animation/LipSync.h"
#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/audio/AudioSource.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/speech/SpeechSynthesizer.h"

using namespace platform;

namespace {

// Loudness of `clip` in the 40 ms around `seconds`.
float RmsAround(const AudioClip& clip, double seconds) {
  const int at = int(seconds * clip.Frequency()), half = int(0.02 * clip.Frequency());
  double sum = 0.0;
  int n = 0;
  for (int i = std::max(0, at - half); i < std::min(clip.LengthFrames(), at + half); ++i, ++n)
    sum += double(clip.Samples()[size_t(i)]) * clip.Samples()[size_t(i)];
  return n ? float(std::sqrt(sum / n)) : 0.0f;
}

}  // namespace

TEST(LipSyncTest, JawAndMouthFollowTheVoiceAndStayShutInItsSilences) {
  speech::SpeechSynthesizer synthesizer;
  const speech::SpokenLine lines[] = {{"Hello, do you have a minute?", "en+f3"}, {"It has been a rough week.", "en+f3"}};
  const speech::SpokenScript script = synthesizer.SynthesizeScript(lines, 1.0);
  ASSERT_TRUE(script.clip);

  Engine engine;
  AudioHeadlessOutput output;
  engine.AddSystem(&output);
  Scene& scene = engine.CreateScene("Lips");
  Node& marla = scene.CreateRoot("Marla");
  marla.SetActive(false);
  marla.AddComponent<ModelInstance>().model = std::string(VELMORA_SOURCE_DIR) + "/content/people/marla.glb";
  auto& humanoid = marla.AddComponent<Humanoid>();
  auto& voice = marla.CreateChild("Voice").AddComponent<AudioSource>();
  voice.clip = script.clip;
  auto& lips = marla.AddComponent<LipSync>();
  marla.SetActive(true);
  Node* jaw = humanoid.Bone(HumanBone::Jaw);
  SkinnedMeshRenderer* face = humanoid.Face();
  ASSERT_TRUE(jaw && face);
  const Quat jawRest = jaw->LocalRotation();
  const int mouth = face->GetBlendShapeIndex("MouthOpen");

  engine.Step();
  voice.Play();
  std::vector<float> opened, asked;
  float loudest = 0.0f;
  for (int frame = 0; voice.IsPlaying() && frame < 3000; ++frame) {
    engine.Step();
    const double at = double(voice.TimeSamples()) / script.clip->Frequency();
    // Jaw and mouth always agree with the opening.
    ASSERT_NEAR(math::Angle(jawRest, jaw->LocalRotation()), lips.jawOpenAngle * lips.Opening(), 0.25f);  // Angle reads 0 below 0.16°
    ASSERT_NEAR(face->GetBlendShapeWeight(mouth), 100.0f * lips.Opening(), 0.01f);
    bool silent = true, voiced = false;
    for (const auto& span : script.spans) {
      if (at > span.voicedStart - 0.05 && at < span.voicedEnd + 0.35) silent = false;
      if (at > span.voicedStart && at < span.voicedEnd) voiced = true;
    }
    if (silent) {
      ASSERT_EQ(lips.Opening(), 0.0f) << "at " << at << " s";
    }
    if (voiced) {
      opened.push_back(lips.Opening());
      asked.push_back(lips.OpeningFor(RmsAround(*script.clip, at)));
      loudest = std::max(loudest, lips.Opening());
    }
  }
  ASSERT_GT(opened.size(), 100u);
  EXPECT_GT(loudest, 0.6f);
  // The opening follows the loudness, a little smoothed: well correlated frame by frame.
  double ma = 0, mb = 0;
  for (size_t i = 0; i < opened.size(); ++i) ma += opened[i], mb += asked[i];
  ma /= double(opened.size());
  mb /= double(opened.size());
  double cov = 0, va = 0, vb = 0;
  for (size_t i = 0; i < opened.size(); ++i) {
    cov += (opened[i] - ma) * (asked[i] - mb);
    va += (opened[i] - ma) * (opened[i] - ma);
    vb += (asked[i] - mb) * (asked[i] - mb);
  }
  EXPECT_GT(cov / std::sqrt(va * vb), 0.7);
  // Once the voice has stopped the mouth closes.
  engine.RunFor(0.5);
  EXPECT_EQ(lips.Opening(), 0.0f);
  EXPECT_LT(math::Angle(jawRest, jaw->LocalRotation()), 1e-3f);
  engine.RemoveSystem(&output);
}
