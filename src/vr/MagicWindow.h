#pragma once
// The hand-held view: enables the gyroscope and, while the view is not stereo, replaces its
// GyroCamera at every rig placement so that the yaw is re-based on the newly placed user.
// Added at run time to the node that carries the main camera (its parent).
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/scene/Component.h"
#include "vr/GyroCamera.h"

namespace quillfern::vr {

class RigPlacementSource;

class MagicWindow : public platform::Component {
 public:
  /// The current gyroscope camera on the same node, or empty.
  platform::Ref<GyroCamera> gyroCamera;

  /// Replaces the gyroscope camera (the position-updated listener).
  void OnPositionUpdated();

 protected:
  void OnFirstFrame() override;
  void OnDestroy() override;

 private:
  // The component providing the rig placements listened to, and its event source.
  platform::Ref<platform::Component> placementProvider_;
  RigPlacementSource* placements_ = nullptr;
  platform::ListenerId listener_ = 0;
};

}  // namespace quillfern::vr
