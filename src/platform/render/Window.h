#pragma once
// A desktop window with an OpenGL 3.3 core context (SDL2). Opening fails cleanly, with one error
// saying why, when there is no display or the context cannot be made; the caller then runs
// headless. The context is current on the opening thread for the window's whole life.
#include <memory>
#include <string>

#include "platform/render/PngImage.h"

struct SDL_Window;

namespace platform::render {

/// How the window is opened.
struct WindowOptions {
  /// Title bar text.
  std::string title = "Velmora";
  /// Client size in screen pixels (ignored when fullscreen).
  int width = 1280;
  int height = 720;
  /// Fills the desktop instead of a window.
  bool fullscreen = false;
  /// OpenGL version asked for (core profile).
  int glMajor = 3;
  int glMinor = 3;
  /// Waits for the display's refresh when presenting.
  bool vsync = true;
};

class Window {
 public:
  /// Opens the window; nullptr (the reason logged as an error) when it cannot.
  static std::unique_ptr<Window> Open(const WindowOptions& options);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  /// Size of the framebuffer in pixels (the window size times the display's pixel density).
  int DrawableWidth() const;
  int DrawableHeight() const;
  /// Window size in screen pixels (the units of mouse events).
  int WindowWidth() const;
  int WindowHeight() const;
  /// Copies the back buffer (what the next Present shows) into a picture, top row first.
  PngImage ReadPixels() const;
  /// Shows what was drawn.
  void Present();
  /// The SDL window (event routing).
  SDL_Window* Handle() const { return window_; }

 private:
  Window() = default;
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
};

}  // namespace platform::render
