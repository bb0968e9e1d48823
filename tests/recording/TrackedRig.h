#pragma once
// An engine whose every frame is one fixed tick, one scene, the shipped content and the targets a
// tracked trainee moves (head and hands), for tests that record a body while it follows them.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "platform/content/Content.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/math/Math.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace recording_test {

/// Seconds of one frame at the fixture's 50 frames a second, which is also one fixed tick: one
/// recorded sample per frame.
constexpr float kTick = 0.02f;

struct TrackedRig : ::testing::Test {
  platform::LogCapture log;
  platform::Engine engine{std::make_unique<platform::SimulatedClock>(50.0)};
  std::unique_ptr<platform::Content> content;
  platform::Scene& scene = engine.CreateScene("Avatars");
  platform::Node& trackedHead = scene.CreateRoot("Tracked Head");
  platform::Node& leftHand = scene.CreateRoot("Left Hand Target");
  platform::Node& rightHand = scene.CreateRoot("Right Hand Target");
  /// Where the tracked head rests before the trainee moves (set by `Follow`), in world metres.
  platform::Vec3 restHead{0.0f};

  TrackedRig() {
    platform::ContentErrors errors;
    content = platform::Content::Open(VELMORA_SOURCE_DIR "/content", errors);
  }

  /// A body instantiated from the shipped person template `path` below `parent` (a root when
  /// null); owned by the scene.
  platform::Node* Person(const std::string& path, platform::Node* parent = nullptr) {
    platform::ContentErrors errors;
    auto tmpl = content->LoadTemplate(path, errors);
    EXPECT_TRUE(tmpl && errors.empty()) << path;
    return content->Instantiate(*tmpl, parent);
  }

  /// Rests the tracked head at `head`, the hands ahead of the body at waist height, and makes
  /// them the head and arm targets of `ik`.
  void Follow(platform::FullBodyIK& ik, platform::Vec3 head) {
    restHead = head;
    Place(0.0f);
    ik.headTarget = &trackedHead;
    ik.leftArmTarget = &leftHand;
    ik.rightArmTarget = &rightHand;
  }

  /// The trainee looks around and reaches for `frames` frames: the head and both hands keep
  /// moving, so every recorded bone does.
  void Move(int frames) {
    for (int i = 0; i < frames; ++i) {
      Place(float(i) * kTick);
      engine.Step();
    }
  }

 private:
  // The targets `t` seconds into the movement; at 0 the head rests with level eyes.
  void Place(float t) {
    trackedHead.SetPosition(restHead + platform::Vec3(0.06f * std::sin(3.0f * t), -0.02f * std::sin(5.0f * t),
                                                      0.04f * std::sin(2.0f * t)));
    trackedHead.SetRotation(platform::math::Euler(15.0f * std::sin(4.0f * t), 40.0f * std::sin(2.5f * t), 0.0f));
    leftHand.SetPosition(restHead + platform::Vec3(-0.2f + 0.1f * std::sin(6.0f * t), -0.45f, 0.3f));
    rightHand.SetPosition(restHead + platform::Vec3(0.2f, -0.45f + 0.1f * std::sin(4.0f * t), 0.3f));
  }
};

}  // namespace recording_test
