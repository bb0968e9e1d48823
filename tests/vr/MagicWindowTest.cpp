// The hand-held view: gyroscope, touch drags and the yaw re-based at each rig placement.
#include <gtest/gtest.h>

#include "flow/SequenceManager.h"
#include "platform/log/Log.h"
#include "vr/GyroCamera.h"
#include "vr/MagicWindow.h"
#include "VrScene.h"

using namespace platform;
using quillfern::velmora::SequenceManager;
using quillfern::vr::GyroCamera;
using quillfern::vr::MagicWindow;

namespace {

// The phone held upright, facing ahead: the attitude that the gyroscope step turns into "no turn".
Quat Upright() { return GyroCamera::UprightAttitude(); }
// The upright phone turned by `yaw` degrees to the right.
Quat UprightTurned(float yaw) { return math::AngleAxis(-yaw, {0, 0, 1}) * Upright(); }

// Drives the hand-held view with a simulated gyroscope and touches, then compares the holder's
// world rotation with a pure yaw. The magic window starts without a gyro camera and creates one
// when the sequence manager reports a position update. That camera spends its first frame
// calibrating, so tests of the view run at least two frames before they expect the starting yaw.
// Other tests add the gyro camera directly to check its drag and calibration alone.
struct MagicWindowTest : ::testing::Test, vr_test::VrScene {
  SequenceManager& manager = scene.CreateRoot("SequenceManager").AddComponent<SequenceManager>();
  Node& holder = rig.CreateChild("CameraHolder");

  // The gyroscope is present and upright before any component exists, so without further input the
  // phone adds no turn.
  MagicWindowTest() { engine.GetInput().SetGyroscope(true, Upright()); }
  float Yaw(const Node& node) const { return math::ToEuler(node.Rotation()).y; }
  // Angle in degrees between the node's world rotation and a pure yaw.
  float OffYaw(const Node& node, float yaw) const { return math::Angle(node.Rotation(), math::Euler(0, yaw, 0)); }
  // Steps once so that the touch is known before it moves, and leaves the move queued. The caller
  // has to step again before the drag has an effect.
  void Drag(float fromX, float toX, int finger = 0) {
    engine.GetInput().QueueTouch(finger, TouchPhase::Began, {fromX, 100});
    engine.Step();
    engine.GetInput().QueueTouch(finger, TouchPhase::Moved, {toX, 100});
  }
};

}  // namespace

TEST_F(MagicWindowTest, StartEnablesTheGyroscope) {
  holder.AddComponent<MagicWindow>();
  engine.Step();
  EXPECT_TRUE(engine.GetInput().GyroEnabled());
}

TEST_F(MagicWindowTest, WithoutAGyroscopeItWarns) {
  engine.GetInput().SetGyroscope(false);
  // The capture must exist before the step in which the window starts, or the warning is missed.
  LogCapture log;
  holder.AddComponent<MagicWindow>();
  engine.Step();
  EXPECT_TRUE(log.Contains("Device doesn't have a Gyroscope!"));
}

TEST_F(MagicWindowTest, EachPositionUpdateReplacesTheGyroCamera) {
  auto& window = holder.AddComponent<MagicWindow>();
  engine.Step();
  EXPECT_FALSE(window.gyroCamera);
  manager.PositionWasUpdated();
  // The Ref turns empty once its object is destroyed, which lets the test check the old camera
  // afterwards. A raw pointer would dangle.
  Ref<GyroCamera> first = window.gyroCamera;
  ASSERT_TRUE(first);
  engine.Step();
  manager.PositionWasUpdated();
  engine.Step();
  EXPECT_FALSE(first) << "the old camera is destroyed";
  ASSERT_TRUE(window.gyroCamera);
  std::vector<GyroCamera*> cameras;
  holder.GetComponentsInChildren(cameras);
  EXPECT_EQ(cameras.size(), 1u);
}

TEST_F(MagicWindowTest, InStereoItDoesNotListenToPositionUpdates) {
  LoadDevice("cardboard");
  // Stereo is on before the window's first frame, so it is already known when the window starts
  // and decides whether to listen.
  stereo.SetStereoEnabled(true);
  auto& window = holder.AddComponent<MagicWindow>();
  engine.Step();
  manager.PositionWasUpdated();
  EXPECT_FALSE(window.gyroCamera);
}

TEST_F(MagicWindowTest, DestroyingTheWindowDestroysItsGyroCameraAndStopsListening) {
  auto& window = holder.AddComponent<MagicWindow>();
  engine.Step();
  manager.PositionWasUpdated();
  Ref<GyroCamera> gyro = window.gyroCamera;
  Destroy(&window);
  engine.Step();
  EXPECT_FALSE(gyro);
  // If the destroyed window were still registered, this update would reach it and could add a new
  // camera to the holder.
  manager.PositionWasUpdated();
  EXPECT_EQ(holder.GetComponent<GyroCamera>(), nullptr);
}

TEST_F(MagicWindowTest, OneFingerDragOf100PixelsAdds20Degrees) {
  auto& gyro = holder.AddComponent<GyroCamera>();
  Drag(300, 400);
  engine.Step();
  // 100 pixels at 0.2 degrees each give 20 degrees. The drag keeps its sum, so the next step
  // without a move leaves it at 20.
  EXPECT_FLOAT_EQ(gyro.dragYawDegrees, 20.0f);
  engine.Step();
  EXPECT_FLOAT_EQ(gyro.dragYawDegrees, 20.0f) << "a resting finger adds nothing";
  EXPECT_LT(OffYaw(holder, 20.0f), 0.01f) << "the drag turns the view to the right";
}

TEST_F(MagicWindowTest, TwoFingerDragDoesNothing) {
  auto& gyro = holder.AddComponent<GyroCamera>();
  // This finger goes down first and is not lifted, so two touches are present while the finger in
  // Drag moves.
  engine.GetInput().QueueTouch(1, TouchPhase::Began, {10, 10});
  Drag(300, 400);
  engine.Step();
  EXPECT_FLOAT_EQ(gyro.dragYawDegrees, 0.0f);
}

TEST_F(MagicWindowTest, FirstFrameIsUncalibratedThenTheViewFacesTheStartingYaw) {
  holder.SetRotation(math::Euler(0, 30, 0));
  auto& gyro = holder.AddComponent<GyroCamera>();
  engine.Step();
  // Calibration happens during this first frame, so the starting yaw of 30 is missing from the
  // view until the next one.
  EXPECT_LT(OffYaw(holder, 0.0f), 0.01f);
  EXPECT_TRUE(gyro.yAngleWasCalibrated);
  engine.Step();
  EXPECT_LT(OffYaw(holder, 30.0f), 0.01f);
  engine.GetInput().SetGyroAttitude(UprightTurned(50));
  engine.Step();
  // 30 degrees of starting yaw plus 50 degrees of phone turn make 80.
  EXPECT_LT(OffYaw(holder, 80.0f), 0.01f) << "the phone's turn adds to the starting yaw";
}

TEST_F(MagicWindowTest, PositionUpdateReBasesTheYawOnTheNewlyPlacedUser) {
  auto& window = holder.AddComponent<MagicWindow>();
  engine.Step();
  manager.PositionWasUpdated();
  engine.RunFrames(3);
  engine.GetInput().SetGyroAttitude(UprightTurned(50));
  engine.Step();
  EXPECT_LT(OffYaw(holder, 50.0f), 0.01f);
  // The rig is placed facing elsewhere.
  rig.SetRotation(math::Euler(0, 90, 0));
  // The holder is a child of the rig, so its 50 degrees become 50 + 90 = 140. The new camera must
  // take 140 as its base and not add the phone's 50 again, which would give 190.
  float placedYaw = Yaw(holder);
  manager.PositionWasUpdated();
  // One frame to calibrate and one to show the calibrated view.
  engine.RunFrames(2);
  EXPECT_LT(OffYaw(holder, placedYaw), 0.01f);
  ASSERT_TRUE(window.gyroCamera);
  EXPECT_NEAR(window.gyroCamera->initialRotationAngles.y, placedYaw, 0.01f);
}

TEST_F(MagicWindowTest, UprightPhoneGivesALevelUnturnedView) {
  holder.AddComponent<GyroCamera>();
  engine.RunFrames(2);
  EXPECT_LT(glm::length(holder.Forward() - Vec3(0, 0, 1)), 1e-4f);
  EXPECT_LT(glm::length(holder.Up() - Vec3(0, 1, 0)), 1e-4f);
}

TEST_F(MagicWindowTest, WithoutAGyroscopeDragsTurnALevelView) {
  engine.GetInput().SetGyroscope(false);
  holder.AddComponent<GyroCamera>();
  engine.RunFrames(2);
  EXPECT_LT(OffYaw(holder, 0.0f), 0.01f) << "level, not looking at the floor";
  Drag(100, 550);
  engine.Step();
  // The drag covers 550 - 100 = 450 pixels, and at 0.2 degrees each that is 90 degrees.
  EXPECT_LT(OffYaw(holder, 90.0f), 0.01f);
}

TEST_F(MagicWindowTest, CalibrateYAngleFacesTheStartingYawAgain) {
  auto& gyro = holder.AddComponent<GyroCamera>();
  engine.RunFrames(2);
  engine.GetInput().SetGyroAttitude(UprightTurned(40));
  engine.Step();
  EXPECT_LT(OffYaw(holder, 40.0f), 0.01f);
  // Makes the present attitude the new reference, so the 40 degree turn drops out and the view is
  // back at the starting yaw of 0.
  gyro.CalibrateYAngle();
  engine.Step();
  EXPECT_LT(OffYaw(holder, 0.0f), 0.01f);
}
