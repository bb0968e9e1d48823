#pragma once
// Cameras: perspective projection, clear colour, culling mask by layer, stereo-eye setting.
// The main camera is the first enabled camera on an active node tagged "MainCamera".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/math/Math.h"
#include "platform/scene/Component.h"

namespace platform {

/// Which eyes a camera renders to when stereo rendering is on.
enum class StereoTargetEye { None = 0, Left = 1, Right = 2, Both = 3 };

class Camera : public Component {
 public:
  /// Vertical field of view in degrees.
  float fieldOfView = 60.0f;
  /// Near and far clip distances in metres.
  float nearClip = 0.05f;
  float farClip = 1000.0f;
  Color clearColor{0.19f, 0.30f, 0.47f, 1.0f};
  /// Bit i set = layer i is drawn.
  std::uint32_t cullingMask = 0xFFFFFFFFu;
  StereoTargetEye stereoTargetEye = StereoTargetEye::Both;

  /// The main camera, or nullptr.
  static Camera* Main();
  /// Every enabled camera on an active node.
  static std::vector<Camera*> AllCameras();
  /// True when the camera draws `layer`.
  bool DrawsLayer(int layer) const { return (cullingMask >> layer) & 1u; }
  /// Culling mask of every layer but the named ones (names from the project's layer list).
  static std::uint32_t MaskWithout(const std::vector<std::string>& layerNames);
  /// The world-to-view matrix (left-handed view space, +Z ahead).
  Mat4 ViewMatrix() const;
  /// Perspective projection for an aspect ratio (width / height), OpenGL clip space.
  Mat4 ProjectionMatrix(float aspect) const;
  /// World-space ray through a screen position in pixels (origin lower-left) of a view of `screenSize`.
  void ScreenPointToRay(Vec2 screen, Vec2 screenSize, Vec3& origin, Vec3& direction) const;
  /// Screen position in pixels of a world point (z = distance ahead of the camera).
  Vec3 WorldToScreenPoint(const Vec3& world, Vec2 screenSize) const;
};

}  // namespace platform
