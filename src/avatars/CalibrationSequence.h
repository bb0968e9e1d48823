#pragma once
// The step in which the trainee takes a body and proves that the microphone works: one choice
// button per avatar until one is chosen, then the scenario's call-to-action phrase, with a hint
// when nothing was heard in time. The step keeps listening after the hint; without the phrase
// it waits until skipped.
#include <vector>

#include "flow/CTASequence.h"
#include "platform/core/Ref.h"

class CalibrationSequence : public quillfern::velmora::CTASequence {
 public:
  /// Seconds the voice check waits before it shows voiceErrorText.
  static constexpr float DEFAULT_VOICE_DETECTION_TIMEOUT = 15.0f;

  /// Instructions shown during the avatar choice (authored).
  platform::Ref<platform::Node> avatarInstructions;
  /// Height-calibration panel, hidden when the voice check starts (authored, optional).
  platform::Ref<platform::Node> heightFillHolder;
  /// Instruction panel of the sphere tutorial (authored).
  platform::Ref<platform::Node> ballsInstruction;
  /// Parent of the touchable spheres (authored).
  platform::Ref<platform::Node> interactionBallsHolder;
  /// The voice-check panel (authored).
  platform::Ref<platform::Node> voicePanel;
  /// The voice-check instructions (authored).
  platform::Ref<platform::Node> voiceInstructions;
  /// The hint shown when nothing was heard in time (authored).
  platform::Ref<platform::Node> voiceErrorText;
  /// Show the avatar choice: the active scenario's setting, copied when the step is created.
  bool ShouldShowAvatarSelection = false;
  /// Every sphere has been touched.
  bool dismissBallInstructions = false;
  /// The choice buttons this step made; made once, never emptied.
  std::vector<platform::Ref<platform::Node>> avatarsButtons;
  /// How long the voice check waits before the hint, in seconds.
  float voiceDetectionTimeout = DEFAULT_VOICE_DETECTION_TIMEOUT;

  /// True once the hint was shown (tests, run reports).
  bool ErrorHintShown() const { return errorHintShown_; }

 protected:
  /// Takes the avatar-choice setting and the call-to-action phrase from the active scenario.
  void OnCreate() override;
  /// The skip check, then the choice buttons (once) and the spheres.
  void OnFrame() override;
  /// Seat, avatar choice, voice check with its hint, then the call-to-action.
  platform::Routine Timeline() override;

 private:
  void MakeAvatarButtons();
  void UpdateBalls();
  platform::Routine WaitForVoice();

  bool errorHintShown_ = false;
};
