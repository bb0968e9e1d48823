/*
 * Looks up the main camera afresh each frame, so a change of camera is followed; without one the
 * node stays put.
 */
#include "vr/FollowCamera.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::util {

VELMORA_REGISTER_ROOT(FollowCamera) { type.Field("offset", &FollowCamera::offset); }

void FollowCamera::OnFrame() {
  if (platform::Camera* camera = platform::Camera::Main()) GetNode().SetPosition(camera->GetNode().Position() + offset);
}

}  // namespace quillfern::util
