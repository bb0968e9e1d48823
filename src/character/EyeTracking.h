#pragma once
// Measures how long the user looks at the character. Each frame a gaze ray leaves the avatar's
// head along its forward axis (corrected by `offsets`); what it meets within `maxDistance` on the
// layers of `raycastLayer` becomes the target of the avatar's own eyes (the EyeLookAt on this
// node), and while counting the frame's time adds to `stareTime`. Without a hit the eyes go back
// to rest. The head of a humanoid stands in when `head` is not authored.
#include <vector>

#include "character/AxisRotation.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"

namespace platform {
class Node;
}

namespace quillfern::velmora {

class EyeLookAt;

class EyeTracking : public platform::Component {
 public:
  /// Origin and base orientation of the gaze ray.
  platform::Ref<platform::Node> head;
  /// Corrections of the head's orientation, applied in order, each in the turning frame's own axes.
  std::vector<AxisRotation> offsets;
  /// Bit mask of the layers the ray can hit (0: nothing).
  int raycastLayer = 0;
  /// Length of the ray, metres.
  float maxDistance = 10.0f;
  /// The corrected gaze frame, made at start.
  platform::Ref<platform::Node> offsetHead;
  /// The avatar's eye controller on this node, found at start.
  platform::Ref<EyeLookAt> lookAt;

  /// Whether hits add to the timer. Setting it, either way, first zeroes the timer.
  bool CountStareTime() const { return countStareTime_; }
  void SetCountStareTime(bool count);
  /// Seconds of stare counted.
  float stareTime() const { return stareTime_; }

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  bool countStareTime_ = false;
  float stareTime_ = 0.0f;
};

}  // namespace quillfern::velmora
