#pragma once
// A small panel carried beside the trainee's left hand: whether recognition is listening (and
// for how many listeners), the recogniser's recent log, and the microphone level.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class Node;
class TextLabel;
}  // namespace platform

namespace quillfern::voice {

class SpeechRecognitionManager;

class VoiceDebugUI : public platform::Component {
 public:
  /// Shows the listening state and the recogniser's log (authored).
  platform::Ref<platform::TextLabel> debugInfoText;
  /// Shows "Voice Level: " and the level (authored).
  platform::Ref<platform::TextLabel> voiceLevelText;
  /// The node of the trainee's left hand, which the panel follows (authored).
  platform::Ref<platform::Node> leftHand;

 protected:
  /// Finds the recogniser.
  void OnFirstFrame() override;
  /// Follows the hand and refreshes both texts.
  void OnFrame() override;

 private:
  void FollowHand();

  platform::Ref<SpeechRecognitionManager> recogniser_;
};

}  // namespace quillfern::voice
