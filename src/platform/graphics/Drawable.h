#pragma once
// Components that appear in the drawn frame derive from Drawable: for each view of a frame the
// renderer asks every enabled drawable on an active node what it adds, and draws the list pass by
// pass. New kinds of drawing (skinned meshes, ...) are new drawables; the renderer needs no change.
#include "platform/math/Math.h"

namespace platform {

class Camera;
class DrawList;
class Painter;

/// One view of a frame: an eye of a camera, or the screen overlay drawn over the whole framebuffer.
struct DrawView {
  /// The camera seen through; nullptr for the screen overlay.
  const Camera* camera = nullptr;
  /// World (or, for the overlay, pixel) space to clip space.
  Mat4 viewProjection{1.0f};
  /// Position of the eye in the world (the overlay's is the origin).
  Vec3 eye{0.0f};
  /// True in the views of the main camera.
  bool mainCamera = false;
};

class Drawable {
 public:
  virtual ~Drawable() = default;
  /// Adds to `list` what this draws in `view` (nothing when it does not appear there). `painter`
  /// answers questions about textures here; the items draw through it later in the same frame.
  virtual void Collect(const DrawView& view, Painter& painter, DrawList& list) const = 0;
};

}  // namespace platform
