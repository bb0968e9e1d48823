/*
 * Casts the gaze ray along a helper node instead of the head bone: OnFrame copies the head's world
 * pose to the helper, turns the helper by the offsets and casts along its forward axis. The result
 * sets the eye controller's target and, while counting is on, advances the stare timer. The eye
 * controller is optional, and stare is timed without it too.
 */
#include "character/EyeTracking.h"

#include "character/EyeLookAt.h"
#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/physics/Physics.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace quillfern::velmora {

using platform::Node;

VELMORA_REGISTER_ROOT(EyeTracking) {
  type.Field("head", &EyeTracking::head)
      .Field("offsets", &EyeTracking::offsets)
      .Field("raycastLayer", &EyeTracking::raycastLayer)
      .Field("maxDistance", &EyeTracking::maxDistance);
}

void EyeTracking::SetCountStareTime(bool count) {
  stareTime_ = 0.0f;
  countStareTime_ = count;
}

void EyeTracking::OnFirstFrame() {
  if (!head)
    if (auto* humanoid = GetNode().GetComponentInParent<platform::Humanoid>(); humanoid && humanoid->Bind())
      head = humanoid->Bone(platform::HumanBone::Head);
  if (Node* h = head.Get()) {
    Node& frame = h->Parent() ? h->Parent()->CreateChild(h->Name() + "-target") : GetNode().CreateChild(h->Name() + "-target");
    offsetHead = &frame;
  }
  lookAt = GetNode().GetComponent<EyeLookAt>();
}

void EyeTracking::OnFrame() {
  Node* h = head.Get();
  Node* frame = offsetHead.Get();
  // Without a head or helper, both the timer and the eyes' target keep their last values.
  if (!h || !frame) return;
  // Copied afresh each frame so the offsets start from the head's current pose and do not add up.
  frame->SetPosition(h->Position());
  frame->SetRotation(h->Rotation());
  for (const AxisRotation& o : offsets) frame->RotateLocal(o.Axis(), o.angle);
  platform::RaycastHit hit;
  const bool hits = platform::Physics::Raycast(h->Position(), frame->Forward(), maxDistance, std::uint32_t(raycastLayer), hit);
  EyeLookAt* eyes = lookAt.Get();
  if (hits) {
    if (eyes) eyes->target = hit.node;
    if (countStareTime_) stareTime_ += platform::Time::DeltaTime();
  } else if (eyes) {
    eyes->target = nullptr;
  }
}

}  // namespace quillfern::velmora
