#include "platform/render/DesktopWindow.h"

#include <SDL.h>

#include <algorithm>

#include "platform/log/Log.h"
#include "platform/time/Time.h"

namespace platform::render {

std::unique_ptr<DesktopWindow> DesktopWindow::Open(Engine& engine, const WindowOptions& window,
                                                   const RendererOptions& renderer) {
  auto opened = Window::Open(window);
  if (!opened) return nullptr;
  return std::unique_ptr<DesktopWindow>(new DesktopWindow(engine, std::move(opened), renderer));
}

DesktopWindow::DesktopWindow(Engine& engine, std::unique_ptr<Window> window, const RendererOptions& renderer)
    : engine_(engine), window_(std::move(window)), renderer_(std::make_unique<SceneRenderer>(renderer)) {
  engine_.GetInput().SetGyroscope(false);
  engine_.AddSystem(this);
  // A trainee who only speaks and looks touches no key for minutes: the screen must not sleep.
  SDL_DisableScreenSaver();
}

DesktopWindow::~DesktopWindow() {
  engine_.RemoveSystem(this);
  for (const Shot& shot : shots_)
    Log::Warning("Screenshot \"" + shot.path + "\" at " + std::to_string(shot.gameSeconds) +
                 " s was not taken: the run ended at " + std::to_string(Time::GameTimeExact()) + " s");
  renderer_.reset();  // its GL objects go while the context still exists
}

void DesktopWindow::ScreenshotAt(double gameSeconds, std::string path) {
  shots_.push_back({gameSeconds, std::move(path)});
  std::stable_sort(shots_.begin(), shots_.end(), [](const Shot& a, const Shot& b) { return a.gameSeconds < b.gameSeconds; });
}

void DesktopWindow::PollInput(Input& input) {
  input_.SetSizes({float(window_->WindowWidth()), float(window_->WindowHeight())},
                  {float(window_->DrawableWidth()), float(window_->DrawableHeight())});
  input.SetScreenSize({float(window_->DrawableWidth()), float(window_->DrawableHeight())});
  // The environment (SDL_VIDEO_ALLOW_SCREENSAVER) or a library may switch it back on.
  if (SDL_IsScreenSaverEnabled()) SDL_DisableScreenSaver();
  SDL_Event event;
  while (SDL_PollEvent(&event))
    if (!input_.Handle(event, input) && !closed_) {
      closed_ = true;
      Log::Info("Window closed");
      engine_.Quit();
    }
}

void DesktopWindow::Draw() {
  renderer_->Render(window_->DrawableWidth(), window_->DrawableHeight());
  WriteDueScreenshots();
  window_->Present();
}

void DesktopWindow::WriteDueScreenshots() {
  const double now = Time::GameTimeExact();
  if (shots_.empty() || shots_.front().gameSeconds > now) return;
  const PngImage picture = window_->ReadPixels();
  while (!shots_.empty() && shots_.front().gameSeconds <= now) {
    std::string error;
    if (picture.Save(shots_.front().path, error))
      Log::Info("Screenshot written: " + shots_.front().path);
    else
      Log::Error("Screenshot not written: " + error);
    shots_.erase(shots_.begin());
  }
}

}  // namespace platform::render
