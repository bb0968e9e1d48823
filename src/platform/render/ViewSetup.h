#pragma once
// Where the views of a frame go: one view from the main camera over the whole framebuffer (the
// magic window), or, with the "cardboard" device loaded and stereo rendering on, a left and a
// right eye side by side, each 32 mm from the camera along its right axis with its own
// projection for its half of the screen. Pure math; no GL.
#include <vector>

#include "platform/math/Math.h"

namespace platform {
class Camera;
}

namespace platform::render {

/// Half the distance between the eyes, in metres.
inline constexpr float kEyeOffset = 0.032f;

/// One view of a frame.
struct View {
  /// Viewport in framebuffer pixels, origin lower-left.
  int x = 0, y = 0, width = 0, height = 0;
  /// World to eye space, and eye space to clip space for this view's aspect.
  Mat4 view{1.0f};
  Mat4 projection{1.0f};
  /// World position of the eye.
  Vec3 eye{0.0f};
};

/// The views for `camera` on a framebuffer of `width` × `height` pixels: two eyes when `stereo`
/// (and the camera renders to both eyes), else one.
std::vector<View> ComputeViews(const Camera& camera, int width, int height, bool stereo);

/// True when the current stereo device is "cardboard" with stereo rendering on.
bool StereoViewActive();

}  // namespace platform::render
