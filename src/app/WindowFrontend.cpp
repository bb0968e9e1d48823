/*
 * Opens an interactive run's window, stereo switch and sound on one engine, window first so that a
 * failure leaves no other device made, and answers whether a display is named and a size text
 * parses.
 */
#include "app/WindowFrontend.h"

#include <charconv>
#include <cstdlib>

namespace velmora::app {

using platform::Engine;
using platform::StereoDevice;
using platform::render::DesktopAudio;
using platform::render::DesktopWindow;

bool DisplayAvailable() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

bool ParseWindowSize(const std::string& text, int& width, int& height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  auto parse = [](const char* from, const char* to, int& out) {
    auto [end, ec] = std::from_chars(from, to, out);
    // Trailing characters fail too: in "1280x720p" the number ends at the p, short of `to`.
    return ec == std::errc() && end == to && out > 0;
  };
  // Parsed into locals, so "1280x" fails without touching the caller's width.
  int w = 0, h = 0;
  if (!parse(text.data(), text.data() + x, w) || !parse(text.data() + x + 1, text.data() + text.size(), h)) return false;
  width = w;
  height = h;
  return true;
}

std::unique_ptr<WindowFrontend> WindowFrontend::Open(Engine& engine, const WindowFrontendOptions& options) {
  auto window = DesktopWindow::Open(engine, options.window, options.renderer);
  if (!window) return nullptr;
  // The constructor is private, out of std::make_unique's reach.
  std::unique_ptr<WindowFrontend> frontend(new WindowFrontend);
  if (!StereoDevice::Current()) frontend->stereo_ = std::make_unique<StereoDevice>(engine);
  for (const auto& [seconds, path] : options.screenshots) window->ScreenshotAt(seconds, path);
  frontend->window_ = std::move(window);
  frontend->audio_ = std::make_unique<DesktopAudio>(engine, options.systemMicrophone);
  return frontend;
}

}  // namespace velmora::app
