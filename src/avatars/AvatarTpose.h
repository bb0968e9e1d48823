#pragma once
// Presents the chosen avatar's miniature once the choice is made: when exactly one choice button
// is left below this node, its node slides to the middle (world X = 0) over 1.5 seconds and then
// plays the "T_pose" state of the first animation controller below it.
#include <vector>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class AvatarButton;

class AvatarTpose : public platform::Component {
 public:
  /// Seconds the slide to the middle takes.
  static constexpr double SLIDE_SECONDS = 1.5;

  /// The chosen avatar's choice button, found once it is the only one left.
  platform::Ref<platform::Node> miniature;
  /// Where the miniature stood when it was found, world coordinates.
  platform::Vec3 miniatureStartingPos{0.0f};

 protected:
  void OnFirstFrame() override;

 private:
  platform::Routine Present();
  std::vector<AvatarButton*> ButtonsBelow() const;
};

}  // namespace quillfern::velmora
