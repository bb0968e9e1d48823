#pragma once
// Input state for the current frame: keys, mouse, touches and the gyroscope. Backends (the
// desktop window, tests, the autopilot) queue raw events; the engine applies them when it polls
// input, so a key "goes down in this frame" for exactly one frame.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/math/Math.h"

namespace platform {

enum class Key { Space, Escape, Enter, Tab, Backspace, Left, Right, Up, Down,
                 A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
                 Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9, Count };

/// Parses a key name such as "space", "r" or "1"; nullopt for an unknown name.
std::optional<Key> ParseKey(std::string_view name);
/// Every key under the name authored key fields give it ("Space", "Return", "R", "Alpha1"), with its value.
std::vector<std::pair<std::string, int>> KeyNames();

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

/// One finger on the screen. Positions in pixels from the lower-left corner.
struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vec2 position{0.0f};
  Vec2 deltaPosition{0.0f};  // movement since the last frame
};

class Input {
 public:
  // Queries (valid for the current frame).
  /// True when `key` went down in this frame.
  bool GetKeyDown(Key key) const { return keysDown_[int(key)]; }
  /// True while `key` is held.
  bool GetKey(Key key) const { return keysHeld_[int(key)]; }
  int TouchCount() const { return int(touches_.size()); }
  const Touch& GetTouch(int index) const { return touches_[size_t(index)]; }
  const std::vector<Touch>& Touches() const { return touches_; }
  /// True when the primary mouse button was released in this frame.
  bool GetMouseButtonUp(int button = 0) const { return button == 0 && mouseUp_; }
  bool GetMouseButtonDown(int button = 0) const { return button == 0 && mouseDown_; }
  bool GetMouseButton(int button = 0) const { return button == 0 && mouseHeld_; }
  Vec2 MousePosition() const { return mousePosition_; }
  /// Vertical wheel movement in this frame (notches).
  float MouseScrollY() const { return scrollY_; }
  /// Screen size in pixels.
  Vec2 ScreenSize() const { return screenSize_; }
  void SetScreenSize(Vec2 size) { screenSize_ = size; }

  // Gyroscope.
  bool HasGyroscope() const { return gyroPresent_; }
  bool GyroEnabled() const { return gyroEnabled_; }
  void EnableGyro(bool on) { gyroEnabled_ = on; }
  /// Device attitude as a rotation (identity when there is no gyroscope).
  Quat GyroAttitude() const { return gyroAttitude_; }

  // Feeding (backends, tests, autopilot). Events take effect at the next poll.
  void QueueKeyDown(Key key);
  void QueueKeyUp(Key key);
  /// A touch event; `phase` Began/Moved/Ended with a position in pixels.
  void QueueTouch(int fingerId, TouchPhase phase, Vec2 position);
  void QueueMouseButton(bool down, Vec2 position);
  void QueueMouseMove(Vec2 position);
  void QueueScroll(float notches);
  /// Installs a gyroscope (tests, devices) or removes it.
  void SetGyroscope(bool present, Quat attitude = Quat(1, 0, 0, 0));
  void SetGyroAttitude(Quat attitude) { gyroAttitude_ = attitude; }

  /// Applies queued events for a new frame (the engine calls this once per frame).
  void Poll();

 private:
  struct KeyEvent { Key key; bool down; };
  struct TouchEvent { int finger; TouchPhase phase; Vec2 position; };
  struct MouseEvent { enum { Down, Up, Move, Scroll } kind; Vec2 position; float scroll; };
  bool keysDown_[int(Key::Count)] = {};
  bool keysHeld_[int(Key::Count)] = {};
  std::vector<KeyEvent> keyQueue_;
  std::vector<TouchEvent> touchQueue_;
  std::vector<MouseEvent> mouseQueue_;
  std::vector<Touch> touches_;
  bool mouseUp_ = false, mouseDown_ = false, mouseHeld_ = false;
  Vec2 mousePosition_{0.0f};
  float scrollY_ = 0;
  Vec2 screenSize_{1280.0f, 720.0f};
  bool gyroPresent_ = false, gyroEnabled_ = false;
  Quat gyroAttitude_{1, 0, 0, 0};
};

}  // namespace platform
