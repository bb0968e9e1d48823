#pragma once
// A VRButton that sounds the experience's default interaction clip when it starts.
#include "vr/VRButton.h"

namespace quillfern::vr {

class VelmoraVRButton : public VRButton {
 protected:
  /// Takes the default interaction clip of the scene's audio library.
  void OnFirstFrame() override;
};

}  // namespace quillfern::vr
