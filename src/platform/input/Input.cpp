/*
 * Translates key names to key values and turns queued raw input into per-frame state. The Queue
 * methods append to a key, touch or mouse queue and change nothing a query can see. Poll then
 * replays each queue in arrival order over the state left by the previous frame, so one-frame
 * flags are reset before new events are applied. Gyroscope changes bypass the queues and show at
 * once.
 */
#include "platform/input/Input.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace platform {

std::optional<Key> ParseKey(std::string_view name) {
  std::string n(name);
  // The unsigned char parameter matters: tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (n == "space") return Key::Space;
  if (n == "escape" || n == "esc") return Key::Escape;
  if (n == "enter" || n == "return") return Key::Enter;
  if (n == "tab") return Key::Tab;
  if (n == "backspace") return Key::Backspace;
  if (n == "left") return Key::Left;
  if (n == "right") return Key::Right;
  if (n == "up") return Key::Up;
  if (n == "down") return Key::Down;
  // Relies on A to Z being contiguous and in order in Key, as Num0 to Num9 must be below: "c"
  // gives Key::A + 2.
  if (n.size() == 1 && n[0] >= 'a' && n[0] <= 'z') return Key(int(Key::A) + (n[0] - 'a'));
  if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return Key(int(Key::Num0) + (n[0] - '0'));
  return std::nullopt;
}

// These spellings are not all accepted by ParseKey: "Alpha1" and "LeftArrow" yield nullopt there,
// where "1" and "left" are expected.
std::vector<std::pair<std::string, int>> KeyNames() {
  std::vector<std::pair<std::string, int>> names = {{"Space", int(Key::Space)}, {"Escape", int(Key::Escape)},
                                                    {"Return", int(Key::Enter)}, {"Tab", int(Key::Tab)},
                                                    {"Backspace", int(Key::Backspace)}, {"LeftArrow", int(Key::Left)},
                                                    {"RightArrow", int(Key::Right)}, {"UpArrow", int(Key::Up)},
                                                    {"DownArrow", int(Key::Down)}};
  for (char c = 'A'; c <= 'Z'; ++c) names.push_back({std::string(1, c), int(Key::A) + (c - 'A')});
  for (int digit = 0; digit <= 9; ++digit) names.push_back({"Alpha" + std::to_string(digit), int(Key::Num0) + digit});
  return names;
}

void Input::QueueKeyDown(Key key) { keyQueue_.push_back({key, true}); }
void Input::QueueKeyUp(Key key) { keyQueue_.push_back({key, false}); }
void Input::QueueTouch(int fingerId, TouchPhase phase, Vec2 position) { touchQueue_.push_back({fingerId, phase, position}); }
void Input::QueueMouseButton(bool down, Vec2 position) {
  mouseQueue_.push_back({down ? MouseEvent::Down : MouseEvent::Up, position, 0});
}
void Input::QueueMouseMove(Vec2 position) { mouseQueue_.push_back({MouseEvent::Move, position, 0}); }
void Input::QueueScroll(float notches) { mouseQueue_.push_back({MouseEvent::Scroll, {}, notches}); }

void Input::SetGyroscope(bool present, Quat attitude) {
  gyroPresent_ = present;
  gyroAttitude_ = attitude;
  // Removing the gyroscope also switches it off, so installing one again leaves it disabled until
  // EnableGyro is called.
  if (!present) gyroEnabled_ = false;
}

void Input::Poll() {
  std::fill(std::begin(keysDown_), std::end(keysDown_), false);
  for (const auto& e : keyQueue_) {
    // A repeated down for a held key does not count as a new press. A down and up queued together
    // still report the press for this frame, though the key ends up not held.
    if (e.down && !keysHeld_[int(e.key)]) keysDown_[int(e.key)] = true;
    keysHeld_[int(e.key)] = e.down;
  }
  keyQueue_.clear();

  // Touches that ended last frame leave; the others become stationary until they move.
  std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  for (auto& t : touches_) {
    t.phase = TouchPhase::Stationary;
    t.deltaPosition = Vec2(0.0f);
  }
  std::vector<TouchEvent> deferred;
  for (const auto& e : touchQueue_) {
    auto it = std::find_if(touches_.begin(), touches_.end(), [&](const Touch& t) { return t.fingerId == e.finger; });
    // A Began for a finger already tracked replaces the old touch, so its movement does not carry
    // over.
    if (e.phase == TouchPhase::Began || it == touches_.end()) {
      if (it != touches_.end()) touches_.erase(it);
      touches_.push_back({e.finger, TouchPhase::Began, e.position, Vec2(0.0f)});
      continue;
    }
    // A touch that began in this frame reports Began for the whole frame; its end waits a frame.
    if (it->phase == TouchPhase::Began && (e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled)) {
      deferred.push_back(e);
      continue;
    }
    // Several moves in one frame add up: x going from 10 to 13 and then 18 gives a delta of 3 + 5
    // = 8.
    it->deltaPosition += e.position - it->position;
    it->position = e.position;
    if (it->phase != TouchPhase::Began) it->phase = e.phase;
  }
  // Deferred ends become the start of the next queue; by then the touch has been made Stationary,
  // so the end is applied.
  touchQueue_ = std::move(deferred);

  mouseUp_ = mouseDown_ = false;
  scrollY_ = 0;
  for (const auto& e : mouseQueue_) {
    switch (e.kind) {
      // Down and Up set separate flags, so a click completed between two polls reports both in the
      // same frame while the held state follows the last event.
      case MouseEvent::Down: mouseDown_ = mouseHeld_ = true; mousePosition_ = e.position; break;
      case MouseEvent::Up: mouseUp_ = true; mouseHeld_ = false; mousePosition_ = e.position; break;
      case MouseEvent::Move: mousePosition_ = e.position; break;
      case MouseEvent::Scroll: scrollY_ += e.scroll; break;
    }
  }
  mouseQueue_.clear();
}

}  // namespace platform
