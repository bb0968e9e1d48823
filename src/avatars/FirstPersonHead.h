#pragma once
// Keeps an avatar's own head out of the picture while the view is taken from inside it: when the
// main camera is within `radius` of the head bone (of the humanoid on its node or below it), every
// skinned mesh of the avatar leaves out the head's part; from anywhere else (the other chair,
// during playback) the whole body is drawn.
#include "platform/scene/Component.h"

namespace quillfern::velmora {

class FirstPersonHead : public platform::Component {
 public:
  /// Distance from the head bone within which the camera counts as the avatar's eyes, metres.
  float radius = 0.3f;

  /// True while the head is left out.
  bool HeadHidden() const { return hidden_; }

 protected:
  /// Decides after the frame's code has moved the camera and before the pose is drawn.
  void OnLateFrame() override;

 private:
  bool hidden_ = false;
};

}  // namespace quillfern::velmora
