#include "vr/MagicWindow.h"

#include "flow/SequenceManager.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"

namespace quillfern::vr {

VELMORA_REGISTER_ROOT(MagicWindow) {}

void MagicWindow::OnFirstFrame() {
  platform::Input& input = platform::Engine::Current().GetInput();
  if (input.HasGyroscope()) input.EnableGyro(true);
  else platform::Log::Warning("Device doesn't have a Gyroscope!");

  platform::StereoDevice* device = platform::StereoDevice::Current();
  if (device && device->StereoEnabled()) return;
  velmora::SequenceManager* manager = velmora::SequenceManager::Instance();
  if (!manager) return;
  sequenceManager_ = manager;
  listener_ = manager->PositionUpdatedEvent.Add([this] { OnPositionUpdated(); });
}

void MagicWindow::OnPositionUpdated() {
  if (gyroCamera) platform::Destroy(gyroCamera.Get());
  gyroCamera = &GetNode().AddComponent<GyroCamera>();
}

void MagicWindow::OnDestroy() {
  if (sequenceManager_) sequenceManager_->PositionUpdatedEvent.Remove(listener_);
  if (gyroCamera) platform::Destroy(gyroCamera.Get());
}

}  // namespace quillfern::vr
