// Input as the frame sees it: keys for one frame, mouse release, touch phases and movement, the gyroscope.
#include <gtest/gtest.h>

#include "platform/input/Input.h"

using namespace platform;

// Queued events take effect at Poll, which stands for the start of a frame. GetKeyDown reports the
// change and so clears at the next Poll, while GetKey reports the held state until the key-up is
// polled.
TEST(InputTest, KeyGoesDownForExactlyOneFrame) {
  Input input;
  input.QueueKeyDown(Key::Space);
  input.Poll();
  EXPECT_TRUE(input.GetKeyDown(Key::Space));
  EXPECT_TRUE(input.GetKey(Key::Space));
  input.Poll();
  EXPECT_FALSE(input.GetKeyDown(Key::Space));
  EXPECT_TRUE(input.GetKey(Key::Space));
  input.QueueKeyUp(Key::Space);
  input.Poll();
  EXPECT_FALSE(input.GetKey(Key::Space));
}

TEST(InputTest, KeyNamesParse) {
  EXPECT_EQ(ParseKey("Space"), Key::Space);
  EXPECT_EQ(ParseKey("r"), Key::R);
  EXPECT_EQ(ParseKey("2"), Key::Num2);
  // An unknown name gives an empty optional rather than some default key.
  EXPECT_EQ(ParseKey("hyper"), std::nullopt);
}

TEST(InputTest, MouseReleaseIsReportedInItsFrameOnly) {
  Input input;
  input.QueueMouseButton(true, {10, 20});
  input.Poll();
  EXPECT_TRUE(input.GetMouseButtonDown(0));
  EXPECT_FALSE(input.GetMouseButtonUp(0));
  input.QueueMouseButton(false, {30, 40});
  input.Poll();
  EXPECT_TRUE(input.GetMouseButtonUp(0));
  // QueueMouseButton names no button and acts on button 0, so button 1 must stay quiet.
  EXPECT_FALSE(input.GetMouseButtonUp(1));
  EXPECT_EQ(input.MousePosition(), Vec2(30, 40));
  input.Poll();
  EXPECT_FALSE(input.GetMouseButtonUp(0));
}

TEST(InputTest, TouchGoesThroughItsPhasesWithItsMovement) {
  Input input;
  input.QueueTouch(7, TouchPhase::Began, {100, 100});
  input.Poll();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(input.GetTouch(0).fingerId, 7);
  input.QueueTouch(7, TouchPhase::Moved, {130, 90});
  // Two moves fall in one frame: the delta runs from the last polled position, (100, 100), to
  // (150, 95), giving (50, -5) and not the (20, 5) of the second move alone.
  input.QueueTouch(7, TouchPhase::Moved, {150, 95});
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(input.GetTouch(0).position, Vec2(150, 95));
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(50, -5)) << "movement since the last frame";
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Stationary);
  EXPECT_EQ(input.GetTouch(0).deltaPosition, Vec2(0, 0));
  input.QueueTouch(7, TouchPhase::Ended, {150, 95});
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  input.Poll();
  EXPECT_EQ(input.TouchCount(), 0);
}

// Both events are queued before the first Poll, yet a touch shows one phase per frame: Ended is
// held over to the next Poll, so code that looks for Began does not miss a quick tap.
TEST(InputTest, TapWithinOneFrameStillBeginsBeforeItEnds) {
  Input input;
  input.QueueTouch(0, TouchPhase::Began, {5, 5});
  input.QueueTouch(0, TouchPhase::Ended, {5, 5});
  input.Poll();
  ASSERT_EQ(input.TouchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  input.Poll();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
}

TEST(InputTest, GyroscopeIsAbsentUntilInstalled) {
  Input input;
  EXPECT_FALSE(input.HasGyroscope());
  // Rotations are compared by the angle between them, with a small tolerance for floating-point
  // error.
  EXPECT_LT(math::Angle(input.GyroAttitude(), math::Identity()), 1e-4f);
  Quat tilted = math::Euler(30, 0, 0);
  input.SetGyroscope(true, tilted);
  input.EnableGyro(true);
  EXPECT_TRUE(input.GyroEnabled());
  EXPECT_LT(math::Angle(input.GyroAttitude(), tilted), 1e-4f);
  input.SetGyroscope(false);
  EXPECT_FALSE(input.GyroEnabled()) << "removing the gyroscope switches it off";
}
