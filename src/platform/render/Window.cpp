#include "platform/render/Window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>

#include "platform/log/Log.h"

namespace platform::render {
namespace {

std::string Version(const WindowOptions& o) { return std::to_string(o.glMajor) + "." + std::to_string(o.glMinor); }

// Mesa's software rasteriser allocates its vertex and bin buffers during the draws of a frame
// and frees them when the frame is flushed. With glibc's default policy the freed top of the
// heap goes back to the kernel and is faulted back in the next frame, which took about a third
// of the main thread's time for the office; blocks up to 32 MB now come from the heap, and up to
// 64 MB of free heap is kept for the next frame.
void KeepFreedMemoryForTheNextFrame() {
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 64 << 20);
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    Log::Error(std::string("No window: the display cannot be opened (") + SDL_GetError() + ")");
    return nullptr;
  }
  std::unique_ptr<Window> window(new Window);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, options.glMajor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, options.glMinor);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  window->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                     options.width, options.height, flags);
  if (!window->window_) {
    Log::Error(std::string("No window: SDL cannot create an OpenGL window (") + SDL_GetError() + ")");
    return nullptr;  // the destructor closes the video subsystem
  }
  KeepFreedMemoryForTheNextFrame();
  window->context_ = SDL_GL_CreateContext(window->window_);
  if (!window->context_) {
    Log::Error("No window: an OpenGL " + Version(options) + " core context cannot be created (" + SDL_GetError() + ")");
    return nullptr;  // the destructor closes the window and the video subsystem
  }
  if (epoxy_gl_version() < options.glMajor * 10 + options.glMinor) {
    Log::Error("No window: the OpenGL context is version " + std::to_string(epoxy_gl_version() / 10) + "." +
               std::to_string(epoxy_gl_version() % 10) + ", expected at least " + Version(options));
    return nullptr;
  }
  SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
  Log::Info(std::string("Window open: ") + reinterpret_cast<const char*>(glGetString(GL_RENDERER)) + ", OpenGL " +
            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  return window;
}

Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

int Window::DrawableWidth() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return w;
}

int Window::DrawableHeight() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return h;
}

int Window::WindowWidth() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return w;
}

int Window::WindowHeight() const {
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  return h;
}

PngImage Window::ReadPixels() const {
  PngImage image;
  image.width = DrawableWidth();
  image.height = DrawableHeight();
  std::vector<std::uint8_t> rows(size_t(image.width) * size_t(image.height) * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, image.width, image.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // GL rows start at the bottom; pictures start at the top. The window is opaque.
  image.pixels.resize(rows.size());
  const size_t row = size_t(image.width) * 4;
  for (int y = 0; y < image.height; ++y)
    std::copy_n(rows.begin() + std::ptrdiff_t(size_t(image.height - 1 - y) * row), row,
                image.pixels.begin() + std::ptrdiff_t(size_t(y) * row));
  for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
  return image;
}

void Window::Present() { SDL_GL_SwapWindow(window_); }

}  // namespace platform::render
