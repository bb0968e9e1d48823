#pragma once
// Fits the avatar's size to the trainee's: on request (or on the C key, when allowed) it scales
// the avatar's root bone at the next late frame tick by the trainee's size over the avatar's,
// measured from the span between the two hand targets (ArmStretch) or from the tracked head's
// height (Height). A factor that cannot be measured keeps the scale, with one warning.
#include <cstdint>

#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class FullBodyIK;
}

namespace quillfern::velmora {

class AvatarCalibration : public platform::Component {
 public:
  /// How the factor is measured.
  enum class Mode : std::int32_t { Height = 0, ArmStretch = 1 };

  /// The avatar's solver: its targets and bone references (authored).
  platform::Ref<platform::FullBodyIK> ik;
  /// Extra factor applied to every rescale (authored).
  float scaleMultiplier = 1.0f;
  /// How the factor is measured (authored).
  Mode mode = Mode::ArmStretch;
  /// Height of the head bone above the root bone at scale 1, metres; negative: measured when the
  /// component is created (authored).
  float avatarModelHeight = -1.0f;
  /// Let the C key ask for a rescale (authored).
  bool rescaleWithHotkey = false;
  /// A rescale is due at the next late frame tick.
  bool rescale = false;

  /// Asks for a rescale at the next late frame tick.
  void AutocalibrateScale() { rescale = true; }

 protected:
  /// Measures the model's head height when it was not authored.
  void OnCreate() override;
  /// Takes the hotkey, then rescales when asked.
  void OnLateFrame() override;

 private:
  /// The factor of the current mode; 0 when it cannot be measured (the reason logged).
  float MeasureFactor() const;
};

}  // namespace quillfern::velmora
