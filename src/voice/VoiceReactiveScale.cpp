/*
 * Turns the recogniser's level into a uniform node scale each frame; with scaleWithVoice off or no
 * recogniser, the node keeps the scale it has.
 */
#include "voice/VoiceReactiveScale.h"

#include "platform/content/Registry.h"
#include "platform/scene/Node.h"
#include "voice/SpeechRecognitionManager.h"

namespace quillfern::voice {

VELMORA_REGISTER_ROOT(VoiceReactiveScale) {
  type.Field("scaleMin", &VoiceReactiveScale::scaleMin)
      .Field("scaleMax", &VoiceReactiveScale::scaleMax)
      .Field("scaleWithVoice", &VoiceReactiveScale::scaleWithVoice);
}

namespace {
// The level (0 to 200) at which the scale reaches scaleMax.
constexpr float kFullLevel = 50.0f;
}  // namespace

void VoiceReactiveScale::OnFirstFrame() { speechManager = SpeechRecognitionManager::Instance(); }

void VoiceReactiveScale::OnFrame() {
  if (!scaleWithVoice || !speechManager) return;
  const float level = speechManager->GetLevel();
  // With the defaults, level 25 gives 0.55 + 0.5 * 0.3 = 0.70; level 100 would give 1.15 and is
  // capped to 0.85.
  float scale = scaleMin + level / kFullLevel * (scaleMax - scaleMin);
  if (scale > scaleMax) scale = scaleMax;
  GetNode().SetLocalScale(platform::Vec3(scale));
}

}  // namespace quillfern::voice
