#pragma once
// Prepares a world-space panel for the gaze pointer when it is created: the main camera becomes
// the panel's camera, the gaze pointer's ray caster replaces the standard pointer ray caster, and
// optionally the plane distance is set.
#include "platform/scene/Component.h"

namespace quillfern::vr {

class VRCanvas : public platform::Component {
 public:
  /// Authored: set the panel's plane distance to PlaneDistance.
  bool SetPlaneDistance = false;
  /// Plane distance in metres.
  float PlaneDistance = 0.1f;

 protected:
  void OnCreate() override;
};

}  // namespace quillfern::vr
