/*
 * Derives each view from the camera node's position and rotation, with the eye offset turned into
 * world space first. The stereo flag and the camera's target eye decide how many views come out
 * and which part of the width each covers.
 */
#include "platform/render/ViewSetup.h"

#include "platform/camera/Camera.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"

namespace platform::render {
namespace {

View EyeView(const Camera& camera, Vec3 offset, int x, int width, int height) {
  const Node& node = camera.GetNode();
  View v;
  v.x = x;
  v.width = width;
  v.height = height;
  v.eye = node.Position() + node.Rotation() * offset;
  // Unit scale keeps the node's own scale out of the view matrix.
  v.view = glm::inverse(math::TRS(v.eye, node.Rotation(), Vec3(1.0f)));
  v.projection = camera.ProjectionMatrix(height > 0 ? float(width) / float(height) : 1.0f);
  return v;
}

}  // namespace

std::vector<View> ComputeViews(const Camera& camera, int width, int height, bool stereo) {
  if (!stereo || camera.stereoTargetEye == StereoTargetEye::None) return {EyeView(camera, Vec3(0.0f), 0, width, height)};
  // An odd width of 1281 gives 640 left and 641 right, leaving no uncovered column.
  const int left = width / 2;
  std::vector<View> views;
  if (camera.stereoTargetEye != StereoTargetEye::Right) views.push_back(EyeView(camera, {-kEyeOffset, 0, 0}, 0, left, height));
  if (camera.stereoTargetEye != StereoTargetEye::Left)
    views.push_back(EyeView(camera, {kEyeOffset, 0, 0}, left, width - left, height));
  return views;
}

bool StereoViewActive() {
  StereoDevice* device = StereoDevice::Current();
  return device && device->StereoEnabled() && device->LoadedDeviceName() == StereoDevice::kCardboard;
}

}  // namespace platform::render
