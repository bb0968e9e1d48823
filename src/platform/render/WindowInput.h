#pragma once
// Turns the window's SDL events into the runtime's input: keys; the left mouse button as one
// touch (down = began, moving while down = moved, up = ended) and as the primary pointer button;
// positions in framebuffer pixels from the lower-left corner; the wheel. The window's close
// button (and the desktop's quit request) ends the run. Losing focus while the button is held
// cancels the touch, whose release would otherwise never come.
#include "platform/math/Math.h"

union SDL_Event;

namespace platform {
class Input;
}

namespace platform::render {

class WindowInput {
 public:
  /// Finger id the mouse's touch uses.
  static constexpr int kMouseFinger = 0;

  /// Sets the size mapping: mouse events come in window units of `windowSize`, positions go out
  /// in pixels of `drawableSize`.
  void SetSizes(Vec2 windowSize, Vec2 drawableSize);
  /// Feeds one event to `input`; returns false when it asks to close the window.
  bool Handle(const SDL_Event& event, Input& input);
  /// True while the left button is held.
  bool MouseHeld() const { return held_; }

 private:
  Vec2 ToPixels(int x, int y) const;
  Vec2 windowSize_{1.0f, 1.0f};
  Vec2 drawableSize_{1.0f, 1.0f};
  Vec2 lastPosition_{0.0f};
  bool held_ = false;
};

}  // namespace platform::render
