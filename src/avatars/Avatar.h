#pragma once
// One body the trainee can take: the record on an avatar's root node that the manager chooses
// among. The avatar's recorder, calibration and eyes sit beside it (recorder and calibration on
// the same node, the eyes on the solver's node).
#include <optional>
#include <string>

#include "platform/content/Content.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class FullBodyIK;
class LipSync;
}  // namespace platform

namespace quillfern::velmora {

class Avatar : public platform::Component {
 public:
  /// Template of this avatar's choice button; its AvatarButton's id identifies the avatar.
  platform::TemplatePtr button;
  /// The avatar's full-body IK solver.
  platform::Ref<platform::FullBodyIK> ik;
  /// Moves the avatar's jaw and mouth from whatever plays through its voice.
  platform::Ref<platform::LipSync> lipSync;
  /// Content path of the avatar's portrait (a PNG), shown on panels.
  std::string mugshot;

  /// The id of the choice button as its template holds it (the button's default id when the
  /// template does not set one); nullopt without a button template.
  std::optional<std::string> ButtonId() const;
};

}  // namespace quillfern::velmora
