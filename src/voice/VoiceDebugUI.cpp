#include "voice/VoiceDebugUI.h"

#include <cstdio>
#include <string>

#include "core/ListUtils.h"
#include "platform/content/Registry.h"
#include "platform/math/Math.h"
#include "platform/scene/Node.h"
#include "platform/ui/TextLabel.h"
#include "voice/SpeechRecognitionManager.h"

namespace quillfern::voice {

VELMORA_REGISTER_ROOT(VoiceDebugUI) {
  type.Field("debugInfoText", &VoiceDebugUI::debugInfoText)
      .Field("voiceLevelText", &VoiceDebugUI::voiceLevelText)
      .Field("leftHand", &VoiceDebugUI::leftHand);
}

namespace {

// Metres beside the hand, along its right-pointing axis.
constexpr float kHandOffset = 0.2f;

// At most two decimals, without trailing zeros or a bare decimal point ("0.##").
std::string UpToTwoDecimals(float value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.2f", double(value));
  std::string text(buffer);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  if (text == "-0") text = "0";
  return text;
}

}  // namespace

void VoiceDebugUI::OnFirstFrame() { recogniser_ = SpeechRecognitionManager::Instance(); }

void VoiceDebugUI::OnFrame() {
  FollowHand();
  // A recogniser made after the panel started is picked up without logging its absence each frame.
  if (!recogniser_ && SpeechRecognitionManager::IsInstantiated()) recogniser_ = SpeechRecognitionManager::Instance();
  SpeechRecognitionManager* recogniser = recogniser_.Get();
  if (!recogniser) return;
  const int listeners = recogniser->PhraseCompletedEvent.ListenerCount();
  const std::string state = listeners == 0 ? "Not listening" : "Listening (" + std::to_string(listeners) + ")";
  if (debugInfoText) debugInfoText->text = state + "\n" + QueueUtils::ExpandToString(recogniser->DebugInfo());
  if (voiceLevelText) voiceLevelText->text = "Voice Level: " + UpToTwoDecimals(recogniser->GetLevel());
}

void VoiceDebugUI::FollowHand() {
  if (!leftHand) return;
  GetNode().SetPosition(leftHand->Position() + kHandOffset * leftHand->Right());
  const platform::Vec3 euler = platform::math::ToEuler(leftHand->Rotation());
  GetNode().SetRotation(platform::math::Euler(euler.x, euler.y + 15.0f, euler.z - 90.0f));
}

}  // namespace quillfern::voice
