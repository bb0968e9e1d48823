// View-mode switches between the Cardboard view and the magic window, the rig choice and the
// tapping test cycle.
#include <gtest/gtest.h>

#include <memory>

#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "support/TempFolder.h"
#include "vr/MagicWindow.h"
#include "vr/VRModes.h"
#include "vr/VRRigManager.h"
#include "VrScene.h"

using namespace platform;
using quillfern::vr::MagicWindow;
using quillfern::vr::RigType;
using quillfern::vr::VRModes;
using quillfern::vr::VRRigManager;
using Mode = VRModes::Mode;

namespace {

// Switches one scene between the Cardboard view and the magic window and checks the device,
// stereo, the cameras and the shared modeSelected flag. A switch that changes the device only
// requests it; the rest follows one frame later, so most tests step once after the call. The
// tapping cycle adds a small project with layer names on top of this fixture. The rig tests stand
// apart and check which rig survives when the manager is activated.
struct ModesTest : ::testing::Test, vr_test::VrScene {
  VRModes* modes = nullptr;
  void SetUp() override {
    // The flag is static and outlives a test, so a value left by an earlier test would distort the
    // checks that it is still false.
    VRModes::modeSelected = false;
    modes = &scene.CreateRoot("VRModes").AddComponent<VRModes>();
    // A pose away from zero makes a camera reset visible, and equally shows when no reset took
    // place.
    cameraNode.SetLocalPosition({0.1f, 1.6f, 0.2f});
    cameraNode.SetLocalRotation(math::Euler(10, 20, 0));
  }
  // The window is looked up on the rig, where the switch adds it. The result is null while there
  // is none.
  MagicWindow* Window() const { return rig.GetComponent<MagicWindow>(); }
};

}  // namespace

TEST_F(ModesTest, CreationMarksThePhoneBuild) {
  EXPECT_TRUE(modes->isCardboardBuild);
  EXPECT_EQ(modes->SelectedMode, Mode::None);
}

TEST_F(ModesTest, SwitchToVrLoadsCardboardAndTurnsStereoOnOneFrameLater) {
  modes->GoToCardboard();
  EXPECT_EQ(modes->SelectedMode, Mode::Cardboard);
  // The choice is recorded at once, but stereo and modeSelected wait until the device has really
  // loaded. Code that reads the flag too early sees the switch as unfinished.
  EXPECT_TRUE(stereo.LoadPending());
  EXPECT_FALSE(stereo.StereoEnabled());
  EXPECT_FALSE(VRModes::modeSelected);
  engine.Step();
  EXPECT_EQ(stereo.LoadedDeviceName(), "cardboard");
  EXPECT_TRUE(stereo.StereoEnabled());
  EXPECT_TRUE(VRModes::modeSelected);
  EXPECT_TRUE(VRModes::IsXRCardboard());
}

TEST_F(ModesTest, SwitchToVrWhenAlreadyLoadedNeedsNoWait) {
  LoadDevice("cardboard");
  modes->GoToCardboard();
  // With the device already in place there is nothing to wait for, so the whole switch is complete
  // before the call returns.
  EXPECT_FALSE(stereo.LoadPending());
  EXPECT_TRUE(stereo.StereoEnabled());
  EXPECT_TRUE(VRModes::modeSelected);
}

TEST_F(ModesTest, SwitchTo2DUnloadsResetsCamerasAndAddsOneMagicWindow) {
  LoadDevice("cardboard");
  stereo.SetStereoEnabled(true);
  modes->GoToMagicBox();
  EXPECT_EQ(modes->SelectedMode, Mode::MagicWindow);
  EXPECT_EQ(Window(), nullptr) << "the window waits for the device change";
  engine.Step();
  EXPECT_EQ(stereo.LoadedDeviceName(), "");
  EXPECT_FALSE(stereo.StereoEnabled());
  EXPECT_EQ(cameraNode.LocalPosition(), Vec3(0.0f));
  EXPECT_LT(math::Angle(cameraNode.LocalRotation(), math::Identity()), 1e-3f);
  ASSERT_NE(Window(), nullptr);
  EXPECT_TRUE(VRModes::modeSelected);
  // Asks for the same mode again while a window exists. The rig must still end up with a single
  // window.
  modes->GoToMagicBox();
  engine.Step();
  std::vector<MagicWindow*> windows;
  rig.GetComponentsInChildren(windows);
  EXPECT_EQ(windows.size(), 1u);
}

TEST_F(ModesTest, ResettingCamerasSkipsCamerasThatRenderToNoEye) {
  // Such a camera keeps its authored pose, whereas the same switch sets an ordinary one to zero.
  camera.stereoTargetEye = StereoTargetEye::None;
  modes->GoToMagicBox();
  engine.Step();
  EXPECT_EQ(cameraNode.LocalPosition(), Vec3(0.1f, 1.6f, 0.2f));
}

TEST_F(ModesTest, SetSelectedModeWithNoneDoesNothing) {
  // SelectedMode is still None after creation, so there is no choice to apply and device, cameras
  // and flag stay untouched.
  modes->SetSelectedMode();
  engine.Step();
  EXPECT_FALSE(stereo.LoadPending());
  EXPECT_EQ(stereo.LoadedDeviceName(), "");
  EXPECT_EQ(Window(), nullptr);
  EXPECT_FALSE(VRModes::modeSelected);
  EXPECT_EQ(cameraNode.LocalPosition(), Vec3(0.1f, 1.6f, 0.2f));
}

TEST_F(ModesTest, ResetModeKeepsTheChoiceForSetSelectedMode) {
  modes->GoToCardboard();
  engine.Step();
  // Resetting unloads the device and clears the flag but leaves SelectedMode as it is. That lets
  // SetSelectedMode repeat the choice further down.
  modes->ResetMode();
  engine.Step();
  EXPECT_EQ(stereo.LoadedDeviceName(), "");
  EXPECT_FALSE(stereo.StereoEnabled());
  EXPECT_FALSE(VRModes::modeSelected);
  EXPECT_EQ(modes->SelectedMode, Mode::Cardboard);
  modes->SetSelectedMode();
  engine.Step();
  EXPECT_TRUE(stereo.StereoEnabled());
  EXPECT_TRUE(VRModes::modeSelected);
}

TEST_F(ModesTest, OutsideThePhoneBuildTheSwitchesDoNothing) {
  modes->isCardboardBuild = false;
  // A mode is set directly so that SetSelectedMode has something to apply. The build flag alone
  // must hold it back.
  modes->SelectedMode = Mode::MagicWindow;
  modes->GoToCardboard();
  modes->GoToMagicBox();
  modes->SetSelectedMode();
  engine.Step();
  EXPECT_EQ(stereo.LoadedDeviceName(), "");
  EXPECT_EQ(Window(), nullptr);
  EXPECT_FALSE(VRModes::modeSelected);
}

TEST_F(ModesTest, ExitMagicWindowRemovesTheWindowAndItsGyroCamera) {
  modes->GoToMagicBox();
  engine.Step();
  ASSERT_NE(Window(), nullptr);
  // Calling the handler directly makes the window create its gyro camera, so that the exit has
  // both to remove.
  Window()->OnPositionUpdated();
  ASSERT_NE(rig.GetComponent<quillfern::vr::GyroCamera>(), nullptr);
  modes->ExitMagicWindow();
  // The removal takes effect during the step, and the window takes its gyro camera with it.
  engine.Step();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(rig.GetComponent<quillfern::vr::GyroCamera>(), nullptr);
}

// The tapping test cycle needs the project's layer names.
struct TestCycle : ModesTest {
  // Declared before the content, so it is destroyed after it and the files exist for as long as
  // the content is open.
  testing_support::TempFolder folder;
  std::unique_ptr<Content> content;
  void SetUp() override {
    // A layer's number is its position in this array, counted from 0: UI is 5 and VRUI is 6. The
    // checks in the cycle use these numbers, so adding or removing an entry before them would
    // shift what they test.
    folder.Write("project.json",
                 R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}],
                     "layers": ["Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI", "VRUI"]})");
    folder.Write("scenes/start.json", R"({"roots": []})");
    ContentErrors errors;
    content = Content::Open(folder.Path(), errors);
    // The base SetUp creates the modes component, so the content with the layer names is opened
    // first. The testScene flag follows it, since it needs the component, but still comes before
    // the first frame.
    ModesTest::SetUp();
    modes->testScene = true;
  }
  // Press and release are both queued before one step, so they arrive in the same frame and count
  // as one tap.
  void Tap() {
    engine.GetInput().QueueMouseButton(true, ScreenCentre());
    engine.GetInput().QueueMouseButton(false, ScreenCentre());
    engine.Step();
  }
};

TEST_F(TestCycle, TapsCycleThroughTheModes) {
  ASSERT_NE(content, nullptr);
  // Lets the component go through its first frame before a tap arrives, so that the count starts
  // from a settled state.
  engine.Step();
  Tap();
  EXPECT_EQ(modes->count, 1);
  EXPECT_FALSE(camera.DrawsLayer(6));
  EXPECT_TRUE(camera.DrawsLayer(5));
  EXPECT_FALSE(stereo.LoadPending()) << "not in Cardboard: no switch";
  // The count runs 0, 1, 2 and back to 0. The first tap shows the UI layer and hides VRUI, the
  // second keeps that and requests Cardboard, and the third swaps the layers and requests the
  // magic window.
  Tap();
  EXPECT_EQ(modes->count, 2);
  EXPECT_FALSE(camera.DrawsLayer(6));
  // The device requested by the second tap finishes loading in this extra step.
  engine.Step();
  EXPECT_TRUE(VRModes::IsXRCardboard());
  EXPECT_TRUE(stereo.StereoEnabled());
  Tap();
  EXPECT_EQ(modes->count, 0);
  EXPECT_FALSE(camera.DrawsLayer(5));
  EXPECT_TRUE(camera.DrawsLayer(6));
  engine.Step();
  EXPECT_EQ(stereo.LoadedDeviceName(), "") << "back to the magic window";
  EXPECT_NE(Window(), nullptr);
}

TEST_F(TestCycle, StartingInCardboardSwitchesToTheMagicWindowAtOnce) {
  stereo.LoadDeviceByName("cardboard");
  engine.Step();  // the load and the first frame of the modes
  // The switch to the magic window began in the frame before; this step finishes the device change
  // and adds the window.
  engine.Step();
  EXPECT_EQ(stereo.LoadedDeviceName(), "");
  EXPECT_NE(Window(), nullptr);
}

TEST_F(ModesTest, WithoutTestSceneTapsDoNotCycle) {
  engine.GetInput().QueueMouseButton(true, ScreenCentre());
  engine.GetInput().QueueMouseButton(false, ScreenCentre());
  engine.Step();
  // testScene was left off, so the same press and release that advance the cycle must leave the
  // count at 0.
  EXPECT_EQ(modes->count, 0);
}

// Rig selection.
struct RigTest : ::testing::Test, vr_test::VrScene {
  Node& managerNode = scene.CreateRoot("RigManager");
  Node& oculus = scene.CreateRoot("OculusRig");
  Node& cardboard = scene.CreateRoot("CardboardRig");
  // Sets the build flag and the authored state of both rigs while the manager is inactive, then
  // activates it so that its choice sees them all. The component belongs to its node, so the
  // returned pointer must not be deleted.
  VRRigManager* Make(bool headsetBuild, bool oculusActive, bool cardboardActive) {
    managerNode.SetActive(false);
    auto& manager = managerNode.AddComponent<VRRigManager>();
    manager.headsetBuild = headsetBuild;
    manager.oculusRig = &oculus;
    manager.cardboardRig = &cardboard;
    oculus.SetActive(oculusActive);
    cardboard.SetActive(cardboardActive);
    managerNode.SetActive(true);
    return &manager;
  }
};

TEST_F(RigTest, PhoneBuildKeepsOnlyTheCardboardRig) {
  Ref<Node> oculusRef(&oculus);
  // The rigs are authored the wrong way round for a phone, Oculus on and Cardboard off. The build
  // flag has to win over that state.
  VRRigManager* manager = Make(false, true, false);
  engine.Step();
  EXPECT_EQ(manager->activeRigType(), RigType::Cardboard);
  EXPECT_EQ(manager->ActiveRig(), &cardboard);
  EXPECT_TRUE(cardboard.ActiveSelf());
  EXPECT_FALSE(manager->oculusRig);
  EXPECT_FALSE(oculusRef) << "the unused rig is destroyed";
}

TEST_F(RigTest, BothRigsActiveDropsCardboardWithAnError) {
  // Starts before Make, because activating the manager inside it can already log the error.
  LogCapture log;
  Ref<Node> cardboardRef(&cardboard);
  VRRigManager* manager = Make(true, true, true);
  engine.Step();
  EXPECT_TRUE(log.Contains("Should not have both rigs active. Deactivating Cardboard."));
  EXPECT_EQ(manager->activeRigType(), RigType::Oculus);
  EXPECT_EQ(manager->ActiveRig(), &oculus);
  EXPECT_FALSE(cardboardRef);
}

TEST_F(RigTest, HapticsOnTheCardboardRigTouchNoController) {
  vr_test::RecordingHaptics haptics;
  Haptics::SetBackend(&haptics);
  VRRigManager* manager = Make(false, false, true);
  manager->HapticImpulse(1);
  manager->Vibrate(2, 0.5f);
  engine.RunFor(1.0);
  // The recorder is a local object that the backend refers to by pointer, so it is detached before
  // it goes out of scope.
  Haptics::SetBackend(nullptr);
  EXPECT_TRUE(haptics.calls.empty());
  // No call was made and no routine is left waiting to stop a vibration that never began.
  EXPECT_EQ(manager->RoutineCount(), 0u);
}

TEST_F(RigTest, VibrateOnTheHeadsetRigStopsAfterItsTime) {
  vr_test::RecordingHaptics haptics;
  Haptics::SetBackend(&haptics);
  VRRigManager* manager = Make(true, true, false);
  manager->Vibrate(1, 0.5f);
  ASSERT_EQ(haptics.calls.size(), 1u);
  EXPECT_FLOAT_EQ(haptics.calls[0].frequency, 1.0f);
  EXPECT_FLOAT_EQ(haptics.calls[0].amplitude, 1.0f);
  // The first argument 1 selects the left controller, and the second is the duration in seconds.
  EXPECT_EQ(haptics.calls[0].controller, TouchController::Left);
  // 0.45 seconds is just short of the requested 0.5 and 0.55 is just past it. The stop is a second
  // call with amplitude 0 and must not come early.
  engine.RunFor(0.45);
  EXPECT_EQ(haptics.calls.size(), 1u);
  engine.RunFor(0.1);
  Haptics::SetBackend(nullptr);
  ASSERT_EQ(haptics.calls.size(), 2u);
  EXPECT_FLOAT_EQ(haptics.calls[1].amplitude, 0.0f);
}
