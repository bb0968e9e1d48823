#pragma once
// A small headless scene for the trainee's actions: an engine in simulated time with physics, a
// main camera under a rig, a microphone fed from files, buttons to press, and the trainee.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "autopilot/Autopilot.h"
#include "autopilot/ScriptParser.h"
#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/camera/Camera.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "platform/xr/GazePointer.h"
#include "vr/VRButton.h"

namespace autopilot_test {

struct TraineeScene {
  platform::Engine engine;
  platform::PhysicsWorld physics{engine};
  platform::Scene& scene = engine.CreateScene("Test");
  platform::Node& rig = scene.CreateRoot("Rig");
  platform::Node& cameraNode = rig.CreateChild("Main Camera");
  platform::Camera& camera = cameraNode.AddComponent<platform::Camera>();
  platform::Microphone microphone;
  platform::MicrophoneFileDevice& mic = microphone.AddDevice<platform::MicrophoneFileDevice>("Test microphone");
  std::unique_ptr<quillfern::autopilot::Autopilot> trainee;
  int clicks = 0;
  double firstClickAt = -1;

  TraineeScene() {
    cameraNode.SetTag("MainCamera");
    engine.GetInput().SetScreenSize({1000.0f, 500.0f});
  }
  ~TraineeScene() { trainee.reset(); }

  /// A 1 m button at `position` that counts its clicks.
  quillfern::vr::VRButton& MakeButton(const std::string& name, platform::Vec3 position) {
    platform::Node& node = scene.CreateRoot(name);
    node.SetPosition(position);
    node.AddComponent<platform::BoxCollider>();
    auto& button = node.AddComponent<quillfern::vr::VRButton>();
    button.onClick.Add([this] {
      if (clicks++ == 0) firstClickAt = platform::Time::GameTimeExact();
    });
    return button;
  }
  /// The gaze pointer, casting from the main camera each frame.
  platform::GazePointer& AddGaze() { return scene.CreateRoot("Reticle").AddComponent<platform::GazePointer>(); }
  /// The trainee with the script `text`; its step "s" starts now.
  quillfern::autopilot::Autopilot& Play(const std::string& text, const char* step = "s") {
    quillfern::autopilot::ScriptErrors errors;
    auto script = quillfern::autopilot::ParseScript(text, "test.json", errors);
    EXPECT_TRUE(script) << (errors.empty() ? "" : errors[0].ToString());
    trainee = std::make_unique<quillfern::autopilot::Autopilot>(engine, script ? *script : quillfern::autopilot::Script{}, &mic);
    trainee->StepStarted(step, platform::Time::GameTimeExact());
    return *trainee;
  }
  /// The current step's report.
  const quillfern::autopilot::StepReport& Report() const { return trainee->Reports().back(); }
  /// Degrees between the camera's forward and the direction to `point`.
  float DegreesOffCamera(platform::Vec3 point) const {
    platform::Vec3 to = glm::normalize(point - cameraNode.Position());
    return glm::degrees(std::acos(std::clamp(glm::dot(to, cameraNode.Forward()), -1.0f, 1.0f)));
  }
};

}  // namespace autopilot_test
