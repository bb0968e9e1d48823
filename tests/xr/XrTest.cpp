// The stereo device switch, the gaze pointer, cameras and controller vibration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/content/Content.h"
#include "platform/haptics/Haptics.h"
#include "platform/log/Log.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/PointerEventTrigger.h"
#include "platform/ui/RectTransform.h"
#include "platform/xr/GazePointer.h"
#include "platform/xr/GazeRaycaster.h"
#include "platform/xr/StereoDevice.h"
#include "support/TempFolder.h"

using namespace platform;

namespace {
// Members are built in declaration order, so the engine and scene exist before the camera node.
// The camera stays at the origin without rotation, which the gaze tests rely on: a box at (0, 0,
// 5) is straight ahead.
struct XrTest : ::testing::Test {
  Engine engine;
  Scene& scene = engine.CreateScene("Test");
  Node& cameraNode = scene.CreateRoot("Main Camera");
  Camera& camera = cameraNode.AddComponent<Camera>();
  XrTest() { cameraNode.SetTag("MainCamera"); }
};
}  // namespace

TEST_F(XrTest, DeviceLoadTakesEffectOneFrameLater) {
  StereoDevice device(engine);
  EXPECT_EQ(StereoDevice::Current(), &device);
  device.LoadDeviceByName("cardboard");
  // The request alone changes nothing but the pending flag; the name appears only once a frame has
  // stepped.
  EXPECT_EQ(device.LoadedDeviceName(), "");
  EXPECT_TRUE(device.LoadPending());
  engine.Step();
  EXPECT_EQ(StereoDevice::CurrentDeviceName(), "cardboard");
  device.SetStereoEnabled(true);
  EXPECT_TRUE(device.StereoEnabled());
  device.LoadDeviceByName("");
  engine.Step();
  EXPECT_EQ(device.LoadedDeviceName(), "");
  EXPECT_FALSE(device.StereoEnabled()) << "unloading switches stereo off";
}

TEST_F(XrTest, UnknownDeviceAndStereoWithoutDeviceAreRefused) {
  StereoDevice device(engine);
  // The capture has to exist before the refused calls, or their log lines would be missed.
  LogCapture log;
  device.LoadDeviceByName("daydream");
  EXPECT_FALSE(device.LoadPending());
  EXPECT_TRUE(log.ContainsFragment("'daydream' is not available"));
  device.SetStereoEnabled(true);
  EXPECT_FALSE(device.StereoEnabled());
  // Two lines in total across both refusals: the unknown name and the stereo request with no
  // device loaded.
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(XrTest, WithoutADeviceThereIsNoStereoDevice) {
  EXPECT_EQ(StereoDevice::Current(), nullptr);
  EXPECT_EQ(StereoDevice::CurrentDeviceName(), "");
}

TEST_F(XrTest, MainCameraIsTheEnabledCameraTaggedMainCamera) {
  Node& other = scene.CreateRoot("Spectator");
  // This camera has no tag, so it counts among all cameras but cannot stand in as the main one,
  // even when the tagged camera is off.
  other.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(), &camera);
  EXPECT_EQ(Camera::AllCameras().size(), 2u);
  camera.SetEnabled(false);
  EXPECT_EQ(Camera::Main(), nullptr);
  EXPECT_EQ(Camera::AllCameras().size(), 1u);
  camera.SetEnabled(true);
  // The component is enabled again here, so this checks the other condition: an inactive node also
  // rules its camera out.
  cameraNode.SetActive(false);
  EXPECT_EQ(Camera::Main(), nullptr);
}

TEST_F(XrTest, CullingMaskLeavesOutNamedLayers) {
  testing_support::TempFolder folder;
  // A layer's number is its place in this array, which puts UI at 5 and VRUI at 6; the checks
  // below use those numbers.
  folder.Write("project.json", R"({"scenes": [{"name": "S", "file": "s.json"}], "layers": ["Default", "", "", "", "", "UI", "VRUI"]})");
  folder.Write("s.json", R"({"roots": []})");
  ContentErrors errors;
  auto content = Content::Open(folder.Path(), errors);
  ASSERT_NE(content, nullptr);
  camera.cullingMask = Camera::MaskWithout({"VRUI"});
  EXPECT_FALSE(camera.DrawsLayer(6));
  EXPECT_TRUE(camera.DrawsLayer(5));
  EXPECT_TRUE(camera.DrawsLayer(0));
  // An unknown layer name is passed over: UI is still masked out, and VRUI is drawn again because
  // each mask starts afresh.
  camera.cullingMask = Camera::MaskWithout({"UI", "NoSuchLayer"});
  EXPECT_FALSE(camera.DrawsLayer(5));
  EXPECT_TRUE(camera.DrawsLayer(6));
}

namespace {
struct GazeTest : XrTest {
  GazePointer& pointer = scene.CreateRoot("Reticle").AddComponent<GazePointer>();
  // Shared with the listeners: the engine's teardown still sends a last exit after the fixture's members are gone.
  std::shared_ptr<std::vector<std::string>> journal = std::make_shared<std::vector<std::string>>();
  // A short name for the shared journal, bound from it and therefore declared after it.
  std::vector<std::string>& events = *journal;
  // Makes `node` report to the journal. The listeners hold their own copies of the pointer and the
  // name, so they need neither the fixture nor the node's name to be alive when they run.
  PointerEventTrigger& Target(Node& node) {
    auto& trigger = node.AddComponent<PointerEventTrigger>();
    std::string name = node.Name();
    trigger.pointerEnter.Add([j = journal, name](const PointerEventData&) { j->push_back("enter " + name); });
    trigger.pointerExit.Add([j = journal, name](const PointerEventData&) { j->push_back("exit " + name); });
    return trigger;
  }
  void Look(Vec3 at) { cameraNode.SetRotation(math::LookRotation(at - cameraNode.Position())); }
};
}  // namespace

TEST_F(GazeTest, EnterAndExitFollowWhatTheCentreOfTheViewMeets) {
  Node& a = scene.CreateRoot("A");
  a.SetPosition({0, 0, 5});
  a.AddComponent<BoxCollider>();
  Target(a);
  Node& b = scene.CreateRoot("B");
  b.SetPosition({5, 0, 0});
  b.AddComponent<BoxCollider>();
  Target(b);
  // Three frames on the same box give one enter, because events mark a change of target and are
  // not repeated each frame.
  engine.RunFrames(3);
  EXPECT_EQ(events, std::vector<std::string>{"enter A"});
  Look({5, 0, 0});
  engine.Step();
  // The old target's exit comes before the new target's enter.
  EXPECT_EQ(events, (std::vector<std::string>{"enter A", "exit A", "enter B"}));
  EXPECT_TRUE(pointer.HasHit());
  EXPECT_EQ(pointer.HitNode(), &b);
  // Switching the pointer off sends the exit at once, with no frame stepped in between.
  pointer.SetEnabled(false);
  EXPECT_EQ(events.back(), "exit B");
  EXPECT_EQ(pointer.CurrentTarget(), nullptr);
}

TEST_F(GazeTest, ChildWithoutTriggerReportsToTheTriggerAbove) {
  Node& button = scene.CreateRoot("Button");
  Target(button);
  Node& face = button.CreateChild("Face");
  face.SetPosition({0, 0, 3});
  // The collider sits on the child and the trigger on its parent, so the hit has to be passed up
  // the tree; the journal shows the parent's name.
  face.AddComponent<BoxCollider>();
  engine.Step();
  EXPECT_EQ(events, std::vector<std::string>{"enter Button"});
}

TEST_F(GazeTest, PanelImagesStopTheGazeOnlyOnGazeReadyPanels) {
  Node& panel = scene.CreateRoot("Panel");
  panel.AddComponent<Canvas>();
  Node& image = panel.CreateChild("Image");
  image.SetPosition({0, 0, 2});
  auto& rect = image.AddComponent<RectTransform>();
  rect.sizeDelta = {1, 1};
  image.AddComponent<Image>();
  Target(image);
  engine.Step();
  EXPECT_TRUE(events.empty()) << "a panel without the gaze ray caster is not seen";
  // The image has no collider, so this component is what lets the gaze meet it.
  panel.AddComponent<GazeRaycaster>();
  engine.Step();
  EXPECT_EQ(events, std::vector<std::string>{"enter Image"});
}

TEST_F(GazeTest, GazeStopsAtItsMaximumDistance) {
  Node& far = scene.CreateRoot("Far");
  far.SetPosition({0, 0, 30});
  far.AddComponent<BoxCollider>();
  Target(far);
  engine.Step();
  EXPECT_TRUE(events.empty());
  // The box at 30 lies beyond the default reach; 40 covers it without anything else moving.
  pointer.maxDistance = 40;
  engine.Step();
  EXPECT_EQ(events, std::vector<std::string>{"enter Far"});
}

namespace {
struct Recorder : HapticsBackend {
  std::vector<std::pair<float, float>> calls;
  void SetVibration(float f, float a, TouchController) override { calls.push_back({f, a}); }
};
}  // namespace

TEST(HapticsTest, WithoutABackendVibrationDoesNothingAndValuesAreClamped) {
  // The backend is static and outlives a test, so the test clears it first to start from a known
  // state.
  Haptics::SetBackend(nullptr);
  EXPECT_FALSE(Haptics::Present());
  Haptics::SetVibration(1, 1, TouchController::Left);
  Recorder recorder;
  Haptics::SetBackend(&recorder);
  // Both values are out of range on purpose: 2 comes down to 1 and -1 comes up to 0.
  Haptics::SetVibration(2, -1, TouchController::Right);
  // The recorder is a local, so it is detached before the checks, one of which can leave the test
  // early.
  Haptics::SetBackend(nullptr);
  // A single call also shows that the request made without a backend was dropped, not kept for
  // later.
  ASSERT_EQ(recorder.calls.size(), 1u);
  EXPECT_EQ(recorder.calls[0], (std::pair<float, float>{1.0f, 0.0f}));
}
