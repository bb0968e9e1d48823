// Mouse and keyboard events of the window as the runtime's input: the left button is one touch.
#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/input/Input.h"
#include "platform/render/WindowInput.h"

using namespace platform;
using namespace platform::render;

namespace {

// Feeds hand-made SDL events to the window's input handler and checks what the runtime's input
// reports. Events are collected by Handle and become visible at the next Poll, so each check
// follows a Poll, and phases such as Began and Ended last for one of them. Handle's result says
// whether the run goes on.
struct MouseAsTouch : ::testing::Test {
  Input input;
  WindowInput window;
  void SetUp() override { window.SetSizes({640, 360}, {1280, 720}); }  // a display of density 2

  bool Button(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return window.Handle(e, input);
  }
  void Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    window.Handle(e, input);
  }
  void Key(Uint32 type, SDL_Keycode code, bool repeat = false) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = code;
    e.key.repeat = repeat;
    window.Handle(e, input);
  }
};

TEST_F(MouseAsTouch, PressDragReleaseIsOneTouchInPixelsFromTheLowerLeft) {
  Button(SDL_MOUSEBUTTONDOWN, 100, 50);
  input.Poll();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  // The middle of the window unit is used, scaled by 2 and counted from the bottom: (100 + 0.5) *
  // 2 = 201 and (50 + 0.5) * 2 = 101, taken from 720.
  EXPECT_EQ(input.GetTouch(0).position, Vec2(201, 720 - 101));
  EXPECT_TRUE(input.GetMouseButtonDown());

  Motion(150, 50);
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(100, 0));  // 50 window units = 100 pixels

  // A poll with no new event in between turns a held touch from moved to stationary.
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);

  Button(SDL_MOUSEBUTTONUP, 150, 50);
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input.GetMouseButtonUp());
  // The ended touch is reported for one poll and gone at the next.
  input.Poll();
  EXPECT_EQ(input.TouchCount(), 0);
}

TEST_F(MouseAsTouch, MovingWithoutTheButtonOrOtherButtonsMakeNoTouch) {
  Motion(10, 10);
  Button(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_RIGHT);
  Button(SDL_MOUSEBUTTONUP, 10, 10);  // a release whose press the window never saw
  input.Poll();
  EXPECT_EQ(input.TouchCount(), 0);
  EXPECT_FALSE(input.GetMouseButtonUp());
  // The pointer's position is still followed without a button: (10 + 0.5) * 2 = 21 on both axes,
  // with y flipped.
  EXPECT_EQ(input.MousePosition(), Vec2(21, 720 - 21));
}

TEST_F(MouseAsTouch, KeysGoDownOnceAndRepeatsAreIgnored) {
  Key(SDL_KEYDOWN, SDLK_SPACE);
  Key(SDL_KEYDOWN, SDLK_r);
  Key(SDL_KEYDOWN, SDLK_2);
  input.Poll();
  EXPECT_TRUE(input.GetKeyDown(platform::Key::Space));
  EXPECT_TRUE(input.GetKeyDown(platform::Key::R));
  EXPECT_TRUE(input.GetKeyDown(platform::Key::Num2));
  // While a key is held the system sends more key-down events marked as repeats; they must not
  // look like a new press.
  Key(SDL_KEYDOWN, SDLK_SPACE, true);
  input.Poll();
  EXPECT_FALSE(input.GetKeyDown(platform::Key::Space));
  EXPECT_TRUE(input.GetKey(platform::Key::Space));
  Key(SDL_KEYUP, SDLK_SPACE);
  input.Poll();
  EXPECT_FALSE(input.GetKey(platform::Key::Space));
}

TEST_F(MouseAsTouch, LosingFocusWhileHeldCancelsTheTouch) {
  Button(SDL_MOUSEBUTTONDOWN, 100, 50);
  input.Poll();
  SDL_Event focus{};
  focus.type = SDL_WINDOWEVENT;
  focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // Losing focus does not end the run, so the result is true; the held touch is canceled rather
  // than ended.
  EXPECT_TRUE(window.Handle(focus, input));
  input.Poll();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Canceled);
  EXPECT_FALSE(input.GetMouseButton());
  EXPECT_FALSE(window.MouseHeld());
  input.Poll();
  EXPECT_EQ(input.TouchCount(), 0);
}

TEST_F(MouseAsTouch, CloseAndQuitEndTheRun) {
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  EXPECT_FALSE(window.Handle(quit, input));
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  EXPECT_FALSE(window.Handle(close, input));
  // The same event with another window code shows that it is the close code, not window events in
  // general, that ends the run.
  close.window.event = SDL_WINDOWEVENT_RESIZED;
  EXPECT_TRUE(window.Handle(close, input));
}

}  // namespace
