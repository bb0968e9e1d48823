#pragma once
// A screenshot of the next frame a window draws, read back for checking.
#include <gtest/gtest.h>

#include <string>

#include "platform/render/DesktopWindow.h"
#include "platform/render/PngImage.h"
#include "platform/scene/Engine.h"

namespace render_testing {

/// Runs one frame of `engine`, writes what `window` shows to `path` and reads it back (a test
/// failure when it cannot be read).
inline platform::render::PngImage ShootFrame(platform::Engine& engine, platform::render::DesktopWindow& window,
                                             const std::string& path) {
  window.ScreenshotAt(0.0, path);
  engine.Step();
  platform::render::PngImage image;
  std::string error;
  EXPECT_TRUE(platform::render::PngImage::Load(path, image, error)) << error;
  return image;
}

}  // namespace render_testing
