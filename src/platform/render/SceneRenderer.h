#pragma once
// Draws the current engine's loaded scenes into the current OpenGL framebuffer: the main
// camera's view (or the stereo pair; other cameras are not drawn), meshes with their materials, sprites, world texts,
// world-space and camera-space panels, the gaze reticle, screen fades, then the screen-overlay
// panels over the whole framebuffer. It reads the scene as it is each frame and keeps only GPU
// resources (meshes, textures, font atlases). Needs a current GL 3.3 context for its whole life.
#include <memory>
#include <string>

#include "platform/render/ViewSetup.h"

namespace platform::render {

/// Files the drawing reads besides the content.
struct RendererOptions {
  /// TrueType font of the text labels.
  std::string fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  /// TrueType font of <b> text; the regular font stands in when it cannot be read.
  std::string boldFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
};

class SceneRenderer {
 public:
  /// Loads the fonts and builds the shaders; a missing font is reported once and its text is not drawn.
  explicit SceneRenderer(const RendererOptions& options = {});
  ~SceneRenderer();
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;

  /// Draws one frame into a framebuffer of `width` × `height` pixels.
  void Render(int width, int height);
  /// Number of camera views the last Render drew (0 without a main camera, 2 for the stereo pair).
  int LastViewCount() const { return lastViewCount_; }

 private:
  struct Impl;
  void ReportGlError();
  std::unique_ptr<Impl> impl_;
  int lastViewCount_ = 0;
  bool glErrorReported_ = false;
};

}  // namespace platform::render
