#pragma once
// A touchable sphere of the calibration's tutorial: touched, it bursts into its effect where it
// is and gives the button's usual feedback with the audio library's ball sound.
#include "platform/content/Content.h"
#include "vr/VRButton.h"

namespace quillfern::velmora {

class VelmoraVRCalibrationBall : public vr::VRButton {
 public:
  /// The burst effect, made at the ball's place (authored).
  platform::TemplatePtr particleSystemTemplate;

  /// Bursts, then clicks as every button does.
  void Clicked() override;

 protected:
  /// Takes the ball sound of the audio library as the click sound.
  void OnFirstFrame() override;
};

}  // namespace quillfern::velmora
