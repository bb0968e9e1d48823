/*
 * Runs once at creation and hands the panel on its node to the main camera of that moment and to
 * the gaze ray caster.
 */
#include "vr/VRCanvas.h"

#include "platform/camera/Camera.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/GraphicRaycaster.h"
#include "platform/xr/GazeRaycaster.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(VRCanvas) {
  type.Field("SetPlaneDistance", &VRCanvas::SetPlaneDistance).Field("PlaneDistance", &VRCanvas::PlaneDistance);
}

void VRCanvas::OnCreate() {
  platform::Node& node = GetNode();
  auto* canvas = node.GetComponent<platform::Canvas>();
  // Leaving here keeps the node's ray casters as they were.
  if (!canvas) {
    platform::Log::Warning("VRCanvas on '" + node.Name() + "' has no Canvas on its node");
    return;
  }
  canvas->worldCamera = platform::Camera::Main();
  if (auto* standard = node.GetComponent<platform::GraphicRaycaster>()) platform::Destroy(standard);
  // An authored gaze ray caster is kept, so the node does not get a second one.
  if (!node.GetComponent<platform::GazeRaycaster>()) node.AddComponent<platform::GazeRaycaster>();
  if (SetPlaneDistance) canvas->planeDistance = PlaneDistance;
}

}  // namespace quillfern::vr
