/*
 * Compares the main camera with the head bone after the frame's movement and, when the camera
 * crosses the radius, hands the head bone to the skinned meshes or takes it back.
 */
#include "avatars/FirstPersonHead.h"

#include <vector>

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(FirstPersonHead) { type.Field("radius", &FirstPersonHead::radius); }

void FirstPersonHead::OnLateFrame() {
  auto* humanoid = GetNode().GetComponentInChildren<platform::Humanoid>();
  // No humanoid, or one that does not bind, gives no head, which counts as outside and restores a
  // hidden head.
  platform::Node* head = humanoid && humanoid->Bind() ? humanoid->Bone(platform::HumanBone::Head) : nullptr;
  platform::Camera* camera = platform::Camera::Main();
  const bool inside = head && camera && glm::length(camera->GetNode().Position() - head->Position()) < radius;
  if (inside == hidden_) return;
  hidden_ = inside;
  std::vector<platform::SkinnedMeshRenderer*> meshes;
  GetNode().GetComponentsInChildren(meshes);
  for (platform::SkinnedMeshRenderer* mesh : meshes) mesh->hiddenBone = inside ? head : nullptr;
}

}  // namespace quillfern::velmora
