/*
 * Gives a view without stereo a new GyroCamera each time the rig is placed. The first frame turns
 * the gyroscope on, then subscribes to the placement source's event; until that event first fires,
 * this code adds no GyroCamera.
 */
#include "vr/MagicWindow.h"

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"
#include "vr/RigPlacementSource.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(MagicWindow) {}

void MagicWindow::OnFirstFrame() {
  platform::Input& input = platform::Engine::Current().GetInput();
  if (input.HasGyroscope()) input.EnableGyro(true);
  else platform::Log::Warning("Device doesn't have a Gyroscope!");

  platform::StereoDevice* device = platform::StereoDevice::Current();
  if (device && device->StereoEnabled()) return;
  RigPlacementSource* placements = platform::Engine::Current().FindFirst<RigPlacementSource>();
  // The cast yields null both when no source was found and when the source is not a component.
  auto* provider = dynamic_cast<platform::Component*>(placements);
  if (!provider) {
    platform::Log::Error("MagicWindow on '" + GetNode().Name() +
                         "' finds no step player to tell it of rig placements; the view will not re-base its yaw");
    return;
  }
  placementProvider_ = provider;
  placements_ = placements;
  listener_ = placements->RigPlacedEvent().Add([this] { OnPositionUpdated(); });
}

void MagicWindow::OnPositionUpdated() {
  // A new GyroCamera takes its starting yaw from the node as just placed; keeping the old one
  // would keep the old yaw.
  if (gyroCamera) platform::Destroy(gyroCamera.Get());
  gyroCamera = &GetNode().AddComponent<GyroCamera>();
}

void MagicWindow::OnDestroy() {
  if (placementProvider_) placements_->RigPlacedEvent().Remove(listener_);
  if (gyroCamera) platform::Destroy(gyroCamera.Get());
}

}  // namespace quillfern::vr
