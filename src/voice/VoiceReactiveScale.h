#pragma once
// Scales its node with the microphone level: scaleMin at silence, growing linearly to scaleMax
// at level 50 and staying there above it.
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace quillfern::voice {

class SpeechRecognitionManager;

class VoiceReactiveScale : public platform::Component {
 public:
  /// Uniform local scale at level 0 (authored).
  float scaleMin = 0.55f;
  /// Uniform local scale at level 50 and above (authored).
  float scaleMax = 0.85f;
  /// Follow the level at all (authored).
  bool scaleWithVoice = true;
  /// The recogniser whose level is followed, found when the component starts.
  platform::Ref<SpeechRecognitionManager> speechManager;

 protected:
  /// Finds the recogniser.
  void OnFirstFrame() override;
  /// Sets the scale from the current level.
  void OnFrame() override;
};

}  // namespace quillfern::voice
