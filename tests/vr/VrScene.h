#pragma once
// A small headless scene for the rig and button tests: an engine in simulated time with physics,
// a stereo device switch, a main camera under a rig node, and helpers to place a button, a hand
// and the gaze.
#include <string>
#include <utility>
#include <vector>

#include "platform/camera/Camera.h"
#include "platform/haptics/Haptics.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/xr/GazePointer.h"
#include "platform/xr/StereoDevice.h"

namespace vr_test {

/// Records every vibration request, in order.
struct RecordingHaptics : platform::HapticsBackend {
  struct Call {
    float frequency, amplitude;
    platform::TouchController controller;
  };
  std::vector<Call> calls;
  void SetVibration(float frequency, float amplitude, platform::TouchController controller) override {
    calls.push_back({frequency, amplitude, controller});
  }
};

struct VrScene {
  platform::Engine engine;
  platform::PhysicsWorld physics{engine};
  platform::StereoDevice stereo{engine};
  platform::Scene& scene = engine.CreateScene("Test");
  platform::Node& rig = scene.CreateRoot("Rig");
  platform::Node& cameraNode = rig.CreateChild("Main Camera");
  platform::Camera& camera = cameraNode.AddComponent<platform::Camera>();

  VrScene() {
    cameraNode.SetTag("MainCamera");
    engine.GetInput().SetScreenSize({1000.0f, 500.0f});
  }

  /// A 1 m box at `position` carrying component T.
  template <class T>
  T& MakeBoxWith(const std::string& name, platform::Vec3 position) {
    platform::Node& node = scene.CreateRoot(name);
    node.SetPosition(position);
    node.AddComponent<platform::BoxCollider>();
    return node.AddComponent<T>();
  }
  /// A kinematic hand collider tagged "Hand" under a node named `parentName`, far away.
  platform::Node& MakeHand(const std::string& parentName) {
    platform::Node& parent = scene.CreateRoot(parentName);
    platform::Node& hand = parent.CreateChild("Collider");
    hand.SetTag("Hand");
    hand.SetPosition({0, -50, 0});
    hand.AddComponent<platform::SphereCollider>().radius = 0.1f;
    hand.AddComponent<platform::RigidBody>();
    return hand;
  }
  /// Adds the gaze pointer (it casts from the main camera each frame).
  platform::GazePointer& AddGaze() { return scene.CreateRoot("Reticle").AddComponent<platform::GazePointer>(); }
  /// Turns the camera to look at `point`.
  void LookAt(platform::Vec3 point) {
    cameraNode.SetRotation(platform::math::LookRotation(point - cameraNode.Position()));
  }
  /// Loads a stereo device by name and lets the load take effect.
  void LoadDevice(const std::string& name) {
    stereo.LoadDeviceByName(name);
    engine.Step();
  }
  /// A touch that begins at `position` this coming frame and ends the frame after.
  void Tap(platform::Vec2 position, int finger = 0) {
    engine.GetInput().QueueTouch(finger, platform::TouchPhase::Began, position);
    engine.GetInput().QueueTouch(finger, platform::TouchPhase::Ended, position);
  }
  platform::Vec2 ScreenCentre() { return engine.GetInput().ScreenSize() * 0.5f; }
};

}  // namespace vr_test
