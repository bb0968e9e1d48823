// The user's eye contact: counted only while the gaze ray meets the character's collider,
// within reach and on the layers asked for; the eyes follow what the ray meets either way.
#include <gtest/gtest.h>

#include "character/EyeLookAt.h"
#include "character/EyeTracking.h"
#include "platform/physics/BoxCollider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

using namespace platform;
using quillfern::velmora::AxisRotation;
using quillfern::velmora::EyeLookAt;
using quillfern::velmora::EyeTracking;

namespace {

constexpr int kCharacterLayer = 8;

struct EyeContact : ::testing::Test {
  Engine engine;
  Scene& scene = engine.CreateScene("Office");
  Node& avatar = scene.CreateRoot("Avatar");
  Node& head = avatar.CreateChild("Head");
  Node& marla = scene.CreateRoot("Marla");
  EyeLookAt* eyes = nullptr;
  EyeTracking* tracking = nullptr;

  EyeContact() {
    head.SetLocalPosition({0, 1.2f, 0});
    marla.SetLocalPosition({0, 1.2f, 1.5f});
    marla.SetLayer(kCharacterLayer);
    marla.AddComponent<BoxCollider>().size = {0.5f, 0.8f, 0.3f};
    Node& eye = head.CreateChild("Eye");
    eyes = &avatar.AddComponent<EyeLookAt>();
    eyes->eyes.emplace_back(&eye);
    tracking = &avatar.AddComponent<EyeTracking>();
    tracking->head = &head;
    tracking->raycastLayer = 1 << kCharacterLayer;
    engine.Step();
  }
  void Face(float yawDegrees) { head.SetLocalRotation(math::Euler(0, yawDegrees, 0)); }
};

}  // namespace

TEST_F(EyeContact, StareTimeCountsOnlyTheFramesWhoseRayMeetsTheCharacter) {
  struct Case {
    const char* what;
    std::function<void(EyeContact&)> arrange;
    bool hits;
  };
  const Case cases[] = {
      {"looking at her", [](EyeContact& t) { t.Face(0); }, true},
      {"looking at her edge", [](EyeContact& t) { t.Face(8); }, true},
      {"looking away", [](EyeContact& t) { t.Face(40); }, false},
      {"she is out of reach", [](EyeContact& t) { t.tracking->maxDistance = 1.0f; }, false},
      {"her layer is not asked for", [](EyeContact& t) { t.tracking->raycastLayer = 1; }, false},
      {"no layer at all", [](EyeContact& t) { t.tracking->raycastLayer = 0; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Face(0);
    tracking->maxDistance = 10.0f;
    tracking->raycastLayer = 1 << kCharacterLayer;
    c.arrange(*this);
    tracking->SetCountStareTime(true);
    engine.RunFrames(72);
    EXPECT_NEAR(tracking->stareTime(), c.hits ? 72 * Time::DeltaTime() : 0.0f, 1e-4f);
    EXPECT_EQ(eyes->target.Get(), c.hits ? &marla : nullptr);
  }
}

TEST_F(EyeContact, SwitchingCountingEitherWayZeroesTheTimerWhileHitsStillSteerTheEyes) {
  Face(0);
  tracking->SetCountStareTime(true);
  engine.RunFrames(10);
  EXPECT_GT(tracking->stareTime(), 0.1f);
  tracking->SetCountStareTime(true);
  EXPECT_EQ(tracking->stareTime(), 0.0f);
  engine.RunFrames(10);
  tracking->SetCountStareTime(false);
  EXPECT_EQ(tracking->stareTime(), 0.0f);
  engine.RunFrames(10);
  EXPECT_EQ(tracking->stareTime(), 0.0f);  // not counting
  EXPECT_EQ(eyes->target.Get(), &marla);   // yet the eyes look at her
  // A disabled tracker counts nothing and leaves the eyes' target as it was.
  tracking->SetCountStareTime(true);
  tracking->SetEnabled(false);
  Face(60);
  engine.RunFrames(10);
  EXPECT_EQ(tracking->stareTime(), 0.0f);
  EXPECT_EQ(eyes->target.Get(), &marla);
}

TEST_F(EyeContact, OffsetsTurnTheRayInOrderInTheTurningFramesOwnAxes) {
  // Turned 90° right, then pitched: the pitch is about the turned frame's x axis. In the other
  // order the ray ends elsewhere. Only one order meets a target placed for it.
  Face(0);
  marla.SetLocalPosition({1.5f, 1.2f - 1.5f * std::tan(20 * math::kDegToRad), 0.0f});
  tracking->offsets = {AxisRotation{0, 1, 0, 90}, AxisRotation{1, 0, 0, 20}};
  tracking->SetCountStareTime(true);
  engine.RunFrames(5);
  EXPECT_GT(tracking->stareTime(), 0.0f);
  tracking->offsets = {AxisRotation{1, 0, 0, 20}, AxisRotation{0, 1, 0, 90}};
  tracking->SetCountStareTime(true);
  engine.RunFrames(5);
  EXPECT_EQ(tracking->stareTime(), 0.0f);
  // Without offsets the ray follows the head's own forward axis.
  tracking->offsets.clear();
  marla.SetLocalPosition({0, 1.2f, 1.5f});
  tracking->SetCountStareTime(true);
  engine.RunFrames(5);
  EXPECT_GT(tracking->stareTime(), 0.0f);
}
