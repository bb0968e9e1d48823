#pragma once
// The gaze pointer (reticle) of the headset view: each frame it casts a ray from the centre of
// the main camera and sends pointer enter and exit to what it hits. It can be enabled and
// disabled like any component; while disabled it points at nothing.
// What it hits: the nearest active collider on its layers, or the nearest ray-cast-target image of
// a panel that carries a GazeRaycaster. Events go to the nearest PointerEventTrigger on the hit node
// or above it. It draws the reticle in the main camera's views: a dot ahead of the eye, a ring
// on what it hits.
#include <cstdint>

#include "platform/core/Ref.h"
#include "platform/graphics/Drawable.h"
#include "platform/math/Math.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Component.h"
#include "platform/ui/PointerEventTrigger.h"

namespace platform {

class GazePointer : public Component, public Drawable {
 public:
  /// Longest distance the gaze reaches, in metres.
  float maxDistance = 20.0f;
  /// Layers the gaze ray meets.
  std::uint32_t layerMask = Physics::kDefaultRaycastLayers;

  /// True when the ray met something in the last frame.
  bool HasHit() const { return static_cast<bool>(hit_.hitNode); }
  /// Where the ray met it, in world units.
  Vec3 HitPoint() const { return hit_.worldPosition; }
  /// The node the ray met in the last frame, or nullptr.
  Node* HitNode() const { return hit_.hitNode.Get(); }
  /// In the main camera's views: the reticle item.
  void Collect(const DrawView& view, Painter& painter, DrawList& list) const override;
  /// The trigger that last received pointer enter and has not yet received pointer exit, or nullptr.
  PointerEventTrigger* CurrentTarget() const { return target_.Get(); }

 protected:
  void OnLateFrame() override;
  void OnDisable() override;

 private:
  void CastFrom(const Node& eye);
  void MoveTo(PointerEventTrigger* trigger);

  PointerEventData hit_;
  Ref<PointerEventTrigger> target_;
  PointerEventData targetHit_;  // the target's last hit, handed over at exit
};

}  // namespace platform
