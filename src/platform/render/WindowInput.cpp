/*
 * Translates SDL events one at a time into calls that queue input, with held_ remembering whether
 * a mouse touch is open and lastPosition_ where it last was. SetSizes has to follow the window's
 * size, because ToPixels scales by the stored sizes when an event is handled.
 */
#include "platform/render/WindowInput.h"

#include <SDL.h>

#include <optional>

#include "platform/input/Input.h"

namespace platform::render {
namespace {

std::optional<Key> ToKey(SDL_Keycode code) {
  // Relies on Key listing its letters in alphabetical order without gaps: SDLK_c becomes Key::A +
  // 2. The digits work the same way from Num0.
  if (code >= SDLK_a && code <= SDLK_z) return Key(int(Key::A) + int(code - SDLK_a));
  if (code >= SDLK_0 && code <= SDLK_9) return Key(int(Key::Num0) + int(code - SDLK_0));
  switch (code) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_RETURN: case SDLK_KP_ENTER: return Key::Enter;
    case SDLK_TAB: return Key::Tab;
    case SDLK_BACKSPACE: return Key::Backspace;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: return std::nullopt;
  }
}

}  // namespace

void WindowInput::SetSizes(Vec2 windowSize, Vec2 drawableSize) {
  // The floor of 1 keeps ToPixels from dividing by zero when a size is reported as 0.
  windowSize_ = glm::max(windowSize, Vec2(1.0f));
  drawableSize_ = glm::max(drawableSize, Vec2(1.0f));
}

// Maps the centre of a window unit and flips y. With an 800×600 window and a 1600×1200 framebuffer
// the scale is 2, so (0, 0) becomes (1, 1199).
Vec2 WindowInput::ToPixels(int x, int y) const {
  const Vec2 scale = drawableSize_ / windowSize_;
  return {(float(x) + 0.5f) * scale.x, drawableSize_.y - (float(y) + 0.5f) * scale.y};
}

bool WindowInput::Handle(const SDL_Event& event, Input& input) {
  switch (event.type) {
    case SDL_QUIT:
      return false;
    case SDL_WINDOWEVENT:
      // The release of a button held while the window lost focus never arrives: end the touch here.
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && held_) {
        // With held_ cleared, a release that does turn up later matches the stored state and is
        // dropped below, so the touch cannot end twice. The focus event carries no position, hence
        // lastPosition_.
        held_ = false;
        input.QueueMouseButton(false, lastPosition_);
        input.QueueTouch(kMouseFinger, TouchPhase::Canceled, lastPosition_);
      }
      return event.window.event != SDL_WINDOWEVENT_CLOSE;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // Keyboard auto-repeat would otherwise queue further key-downs for a key that is already
      // held.
      if (event.key.repeat) return true;
      if (auto key = ToKey(event.key.keysym.sym)) event.type == SDL_KEYDOWN ? input.QueueKeyDown(*key) : input.QueueKeyUp(*key);
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      if (event.button.button != SDL_BUTTON_LEFT) return true;
      const bool down = event.type == SDL_MOUSEBUTTONDOWN;
      if (down == held_) return true;  // a press or release the window missed the other half of
      held_ = down;
      const Vec2 at = lastPosition_ = ToPixels(event.button.x, event.button.y);
      input.QueueMouseButton(down, at);
      input.QueueTouch(kMouseFinger, down ? TouchPhase::Began : TouchPhase::Ended, at);
      return true;
    }
    case SDL_MOUSEMOTION: {
      const Vec2 at = lastPosition_ = ToPixels(event.motion.x, event.motion.y);
      input.QueueMouseMove(at);
      if (held_) input.QueueTouch(kMouseFinger, TouchPhase::Moved, at);
      return true;
    }
    case SDL_MOUSEWHEEL:
      // Flipped scrolling reports the opposite sign, so it is negated to give both modes one
      // direction.
      input.QueueScroll(float(event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y));
      return true;
    default:
      return true;
  }
}

}  // namespace platform::render
