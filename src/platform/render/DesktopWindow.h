#pragma once
// The desktop view of a run: a window that joins the engine's frame, feeds mouse and keyboard
// into the engine's input when input is polled, draws the scenes after the late frame ticks,
// writes the screenshots that are due, and shows the picture. Closing the window asks the
// engine to quit. There is no gyroscope on a desktop; the input says so. While it is open the
// screen saver stays off.
#include <memory>
#include <string>
#include <vector>

#include "platform/render/SceneRenderer.h"
#include "platform/render/Window.h"
#include "platform/render/WindowInput.h"
#include "platform/scene/Engine.h"

namespace platform::render {

class DesktopWindow : public EngineSystem {
 public:
  /// Opens the window and joins `engine` (which must outlive it); nullptr, with the reason
  /// logged, when no window can be made.
  static std::unique_ptr<DesktopWindow> Open(Engine& engine, const WindowOptions& window,
                                             const RendererOptions& renderer = {});
  ~DesktopWindow() override;
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  /// Writes what the window shows to the PNG file `path` in the first frame whose game time is
  /// at least `gameSeconds`.
  void ScreenshotAt(double gameSeconds, std::string path);
  /// Screenshots not yet written.
  size_t PendingScreenshots() const { return shots_.size(); }
  /// True once the user closed the window.
  bool Closed() const { return closed_; }
  /// Views drawn in the last frame (1 for the magic window, 2 for the stereo pair).
  int LastViewCount() const { return renderer_->LastViewCount(); }
  /// The window it draws into.
  const Window& GetWindow() const { return *window_; }

  /// Pumps the window's events into `input` and updates the screen size.
  void PollInput(Input& input) override;
  /// Draws the frame, writes due screenshots and presents.
  void Draw() override;

 private:
  struct Shot {
    double gameSeconds;
    std::string path;
  };
  DesktopWindow(Engine& engine, std::unique_ptr<Window> window, const RendererOptions& renderer);
  void WriteDueScreenshots();

  Engine& engine_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<SceneRenderer> renderer_;
  WindowInput input_;
  std::vector<Shot> shots_;
  bool closed_ = false;
};

}  // namespace platform::render
