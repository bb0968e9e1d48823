#pragma once
// Draws the gaze pointer's dwell progress as a ring on the reticle: each frame the ring
// material's "_Angle" becomes the progress in degrees, with a full ring at rest.
#include "core/Singleton.h"
#include "platform/core/Ref.h"
#include "platform/scene/Node.h"
#include "platform/graphics/MeshRenderer.h"

namespace quillfern::vr {

class GazeIndicator : public core::Singleton<GazeIndicator> {
 public:
  /// Dwell progress 0..1, written by the buttons.
  float progress = 0.0f;
  /// The reticle node (authored).
  platform::Ref<platform::Node> reticlePointer;
  /// The renderer whose shared material draws the ring (authored).
  platform::Ref<platform::MeshRenderer> progressImage;

  /// Sets the progress of the active indicator, if the scene shows one (quietly otherwise).
  static void Report(float progress);

 protected:
  void OnFrame() override;
};

}  // namespace quillfern::vr
