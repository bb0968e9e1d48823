/*
 * Finds what the main camera looks at in each late frame, turns a change of target into exit and
 * enter events, and queues the reticle for drawing. OnLateFrame clears hit_, CastFrom fills it
 * from the physics ray and lets CastPanels replace it with an image, and MoveTo compares the
 * resulting trigger with target_. Collect draws from the same hit_, so the reticle sits where the
 * last cast ended. targetHit_ keeps the last hit on the current target, because hit_ has already
 * moved on when that target gets its exit event.
 */
#include "platform/xr/GazePointer.h"

#include <cmath>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/DrawList.h"
#include "platform/graphics/Painter.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/xr/GazeRaycaster.h"

namespace platform {

VELMORA_REGISTER_ROOT(GazePointer) { type.Field("maxDistance", &GazePointer::maxDistance); }

namespace {

// Distance along the ray to the image's rectangle, when the ray meets it within `reach`.
bool HitsImage(const Image& image, const Vec3& origin, const Vec3& direction, float reach, float& distance) {
  const Node& node = image.GetNode();
  auto* rect = node.GetComponent<RectTransform>();
  if (!rect || !image.raycastTarget || !image.IsActiveAndEnabled()) return false;
  Vec3 normal = node.Forward();
  float facing = glm::dot(direction, normal);
  // A ray almost parallel to the panel would divide by nearly zero below.
  if (std::abs(facing) < 1e-6f) return false;
  // The normal's sign cancels out, so a panel is hit from either side. With 2.5 along the normal
  // and facing 0.5, t is 5.
  float t = glm::dot(node.Position() - origin, normal) / facing;
  if (t < 0 || t > reach) return false;
  // In the node's own frame a turned panel can be tested with plain minimum and maximum bounds.
  Vec3 local = node.InverseTransformPoint(origin + direction * t);
  Rect r = rect->LocalRect();
  if (local.x < r.x || local.x > r.x + r.width || local.y < r.y || local.y > r.y + r.height) return false;
  distance = t;
  return true;
}

// The nearest gaze-castable image closer than `hit` (or within `reach` when nothing was hit).
void CastPanels(const Vec3& origin, const Vec3& direction, float reach, std::uint32_t layerMask, PointerEventData& hit) {
  Engine::Current().VisitActive([&](Node& node) {
    auto* caster = node.GetComponent<GazeRaycaster>();
    if (!caster || !caster->Enabled()) return true;
    std::vector<Image*> images;
    node.GetComponentsInChildren(images);
    for (Image* image : images) {
      // The limit shrinks with each hit. With a collider at 4, an image at 6 is dropped, and one
      // at 3 wins and sets the next limit to 3. An image at exactly the limit still replaces the
      // hit.
      float limit = hit.hitNode ? hit.distance : reach;
      float distance = 0;
      if (!((layerMask >> image->GetNode().Layer()) & 1u)) continue;
      if (!HitsImage(*image, origin, direction, limit, distance)) continue;
      hit = {&image->GetNode(), origin + direction * distance, distance};
    }
    return true;
  });
}

}  // namespace

void GazePointer::OnLateFrame() {
  Camera* camera = Camera::Main();
  // Cleared first, so a miss or a missing camera ends in MoveTo(nullptr) and the old target gets
  // its exit.
  hit_ = {};
  if (camera) CastFrom(camera->GetNode());
  PointerEventTrigger* trigger = hit_.hitNode ? hit_.hitNode->GetComponentInParent<PointerEventTrigger>() : nullptr;
  // A disabled trigger counts as no target; the search does not go on to one higher up.
  if (trigger && !trigger->IsActiveAndEnabled()) trigger = nullptr;
  MoveTo(trigger);
}

void GazePointer::OnDisable() {
  hit_ = {};
  MoveTo(nullptr);
}

void GazePointer::CastFrom(const Node& eye) {
  Vec3 origin = eye.Position();
  Vec3 direction = eye.Forward();
  RaycastHit physical;
  if (Physics::Raycast(origin, direction, maxDistance, layerMask, physical))
    hit_ = {physical.node, physical.point, physical.distance};
  // Runs after the physics ray because that hit's distance limits how far panels are searched.
  CastPanels(origin, direction, maxDistance, layerMask, hit_);
}

void GazePointer::MoveTo(PointerEventTrigger* trigger) {
  if (target_.Get() == trigger) {
    // Still on the same target: no event is sent, but its last hit is refreshed for the later
    // exit.
    if (trigger) targetHit_ = hit_;
    return;
  }
  // The old target and its hit are copied before both fields are overwritten, and the fields
  // change before any handler runs, so CurrentTarget() already gives the new trigger during the
  // exit event.
  Ref<PointerEventTrigger> previous = target_;
  PointerEventData left = targetHit_;
  target_ = trigger;
  targetHit_ = hit_;
  if (previous) previous->pointerExit.Invoke(left);
  if (Ref<PointerEventTrigger> entered = trigger; entered) entered->pointerEnter.Invoke(hit_);
}


namespace {
// Angular radii of the reticle, in degrees: a dot at rest, a ring over a target.
constexpr float kReticleDot = 0.35f;
constexpr float kReticleRing = 1.2f;
// Distance at which the reticle floats when the gaze meets nothing, in metres.
constexpr float kReticleRestDistance = 2.0f;
}  // namespace

void GazePointer::Collect(const DrawView& view, Painter&, DrawList& list) const {
  if (!view.mainCamera) return;
  // The view is copied but the pointer is captured as `this`, so the component must still exist
  // when the list runs the pass.
  auto draw = [this, view](Painter& p) {
    const Node& eye = view.camera->GetNode();
    const Vec3 at = HasHit() ? HitPoint() : eye.Position() + eye.Forward() * kReticleRestDistance;
    // Kept at twice the near distance or more, so the size does not shrink to nothing when the hit
    // is at the eye.
    const float distance = glm::max(glm::length(at - view.eye), view.camera->nearClip * 2.0f);
    // The radius grows with distance to keep the same angular size: the ring is about 0.042 at
    // distance 2 and 0.21 at 10.
    const float radius = distance * std::tan(glm::radians(HasHit() ? kReticleRing : kReticleDot));
    const Vec3 right = eye.Right() * radius, up = eye.Up() * radius;
    p.BeginQuads(view.viewProjection);
    p.ReticleQuad({at - right - up, at - right + up, at + right + up, at + right - up}, HasHit());
    p.EndQuads();
  };
  list.Add(DrawPass::Reticle, draw);
}

}  // namespace platform
