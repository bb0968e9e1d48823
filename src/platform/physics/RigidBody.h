#pragma once
// Marks a node as a body moved by code (kinematic) rather than by forces: hands, grabbed cards.
// The headless physics moves nothing by itself, so the marker only records the author's intent;
// trigger overlaps are reported with or without it.
#include "platform/scene/Component.h"

namespace platform {

class RigidBody : public Component {
 public:
  /// Moved by code, not by forces.
  bool isKinematic = true;
  /// Whether gravity would act on a non-kinematic body.
  bool useGravity = false;
};

}  // namespace platform
