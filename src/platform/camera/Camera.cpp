/*
 * Finds enabled cameras by walking the engine's active nodes, and converts between world space and
 * screen pixels. The view matrix comes from the camera's node and is computed anew on each call,
 * so nothing here goes stale when the node moves. Projecting a point multiplies by view and
 * projection; casting a ray builds the direction straight from the field of view, without
 * inverting matrices.
 */
#include "platform/camera/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/content/Content.h"
#include "platform/content/Registry.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(Camera) {
  type.Field("fieldOfView", &Camera::fieldOfView)
      .Field("nearClip", &Camera::nearClip)
      .Field("farClip", &Camera::farClip)
      .Field("clearColor", &Camera::clearColor)
      .EnumField("stereoTargetEye", &Camera::stereoTargetEye, {{"None", 0}, {"Left", 1}, {"Right", 2}, {"Both", 3}});
}

Camera* Camera::Main() {
  Camera* found = nullptr;
  Engine::Current().VisitActive([&](Node& n) {
    if (n.Tag() != "MainCamera") return true;
    if (auto* c = n.GetComponent<Camera>(); c && c->Enabled()) found = c;
    // A tagged node without an enabled camera leaves the search running.
    return found == nullptr;
  });
  return found;
}

std::vector<Camera*> Camera::AllCameras() {
  std::vector<Camera*> cameras;
  Engine::Current().VisitActive([&](Node& n) {
    if (auto* c = n.GetComponent<Camera>(); c && c->Enabled()) cameras.push_back(c);
    return true;
  });
  return cameras;
}

std::uint32_t Camera::MaskWithout(const std::vector<std::string>& layerNames) {
  std::uint32_t mask = 0xFFFFFFFFu;
  // Without current content the mask keeps all layers; names the project doesn't know are skipped.
  if (Content* content = Content::Current())
    for (auto& name : layerNames)
      if (int index = content->GetProject().LayerIndex(name); index >= 0) mask &= ~(1u << index);
  return mask;
}

Mat4 Camera::ViewMatrix() const {
  const Node& n = GetNode();
  // Unit scale keeps the node's own scale out of view depths.
  Mat4 world = math::TRS(n.Position(), n.Rotation(), Vec3(1.0f));
  return glm::inverse(world);
}

Mat4 Camera::ProjectionMatrix(float aspect) const {
  // View space looks down +Z (left-handed), so the left-handed perspective applies.
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

void Camera::ScreenPointToRay(Vec2 screen, Vec2 screenSize, Vec3& origin, Vec3& direction) const {
  float aspect = screenSize.y > 0 ? screenSize.x / screenSize.y : 1.0f;
  float ndcX = screenSize.x > 0 ? screen.x / screenSize.x * 2.0f - 1.0f : 0.0f;
  float ndcY = screenSize.y > 0 ? screen.y / screenSize.y * 2.0f - 1.0f : 0.0f;
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // At 90 degrees in a 200x100 view, pixel (200, 50) gives (2, 0, 1).
  Vec3 local(ndcX * tanHalf * aspect, ndcY * tanHalf, 1.0f);
  const Node& n = GetNode();
  origin = n.Position();
  direction = glm::normalize(n.Rotation() * local);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& world, Vec2 screenSize) const {
  float aspect = screenSize.y > 0 ? screenSize.x / screenSize.y : 1.0f;
  Vec4 clip = ProjectionMatrix(aspect) * ViewMatrix() * Vec4(world, 1.0f);
  // w is the depth ahead, near zero in the camera's own plane, where the division would blow up.
  if (std::abs(clip.w) < 1e-8f) return Vec3(0.0f);
  Vec3 ndc = Vec3(clip) / clip.w;
  // Behind the camera z is negative and x and y come out mirrored, so check z first.
  return {(ndc.x + 1.0f) * 0.5f * screenSize.x, (ndc.y + 1.0f) * 0.5f * screenSize.y, clip.w};
}

}  // namespace platform
