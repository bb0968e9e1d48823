#pragma once
// The frontend of interactive runs: the desktop window (drawing, mouse, keyboard, screenshots),
// SDL sound and microphone, and the Cardboard stereo switch, all joined to the run's engine.
// The window draws in the engine's draw phase, so a frame is on screen (and in its screenshot)
// before the frame's end-of-frame routines run.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/render/DesktopAudio.h"
#include "platform/render/DesktopWindow.h"
#include "platform/xr/StereoDevice.h"
#include "session/Frontend.h"

namespace velmora::app {

/// How an interactive run's window is set up.
struct WindowFrontendOptions {
  /// Size, mode and GL version of the window.
  platform::render::WindowOptions window;
  /// Fonts of the drawing.
  platform::render::RendererOptions renderer;
  /// Screenshots to take: game time in seconds and PNG file path.
  std::vector<std::pair<double, std::string>> screenshots;
  /// Listen to the system's microphone (off when the session feeds its own).
  bool systemMicrophone = true;
};

/// True when the environment names a display server (DISPLAY or WAYLAND_DISPLAY).
bool DisplayAvailable();

/// Parses a window size "WIDTHxHEIGHT" (both positive); false for anything else.
bool ParseWindowSize(const std::string& text, int& width, int& height);

class WindowFrontend : public quillfern::session::Frontend {
 public:
  /// Opens the window and the devices on `engine` (which must outlive the frontend); nullptr,
  /// with the reason logged, when no window can be made.
  static std::unique_ptr<WindowFrontend> Open(platform::Engine& engine, const WindowFrontendOptions& options);
  ~WindowFrontend() override = default;

  /// Pumps nothing itself (the window does so when the engine polls input); false once closed.
  bool BeginFrame() override { return !window_->Closed(); }
  /// The frame was drawn and its due screenshots written in the engine's draw phase.
  void EndFrame(double gameSeconds) override { (void)gameSeconds; }

  /// The window the run draws into.
  platform::render::DesktopWindow& Window() { return *window_; }
  /// The run's sound output and microphone.
  platform::render::DesktopAudio& Audio() { return *audio_; }

 private:
  WindowFrontend() = default;
  // Declared in the order they must outlive each other: the devices go first, the stereo switch last.
  std::unique_ptr<platform::StereoDevice> stereo_;  // made only when the host has none
  std::unique_ptr<platform::render::DesktopWindow> window_;
  std::unique_ptr<platform::render::DesktopAudio> audio_;
};

}  // namespace velmora::app
