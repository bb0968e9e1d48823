// Eyes that look, blink and glance: the cone beyond which eyes rest, convergence and its limits,
// the return to rest, blink timing, the blink ramp's steps and the glance and blink intervals.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "character/EyeBlink.h"
#include "character/EyeLookAt.h"
#include "character/RandomLook.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/ModelInstance.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

using namespace platform;
using quillfern::velmora::AxisRotation;
using quillfern::velmora::EyeBlink;
using quillfern::velmora::EyeLookAt;
using quillfern::velmora::RandomLook;

namespace {

// A head 1.6 m up facing +Z with eyes 3 cm either side of its middle; frames of a millisecond.
struct Face : ::testing::Test {
  Engine engine{std::make_unique<SimulatedClock>(1000.0)};
  Scene& scene = engine.CreateScene("Eyes");
  Node& head = scene.CreateRoot("Head");
  std::vector<Node*> eyes;

  Face() { head.SetLocalPosition({0, 1.6f, 0}); }
  Node& AddEye(float x) {
    Node& eye = head.CreateChild("Eye" + std::to_string(eyes.size()));
    eye.SetLocalPosition({x, 0, 0.07f});
    eyes.push_back(&eye);
    return eye;
  }
  EyeLookAt& AddLookAt(size_t count) {
    const float xs[] = {-0.03f, 0.03f, 0.0f};
    for (size_t i = 0; i < count; ++i) AddEye(xs[i]);
    auto& look = head.AddComponent<EyeLookAt>();
    for (Node* e : eyes) look.eyes.emplace_back(e);
    look.updateEyes = true;
    look.eyeSpread = 0.06f;
    return look;
  }
  Node& Target(Vec3 at) {
    Node& t = scene.CreateRoot("Target");
    t.SetPosition(at);
    return t;
  }
  // Yaw of an eye's gaze in the world, degrees (+ toward +X).
  static float Yaw(const Node& eye) {
    const Vec3 f = eye.Forward();
    return std::atan2(f.x, f.z) * math::kRadToDeg;
  }
};

}  // namespace

TEST_F(Face, EyesFollowATargetInsideTheirConeAndRestBeyondIt) {
  EyeLookAt& look = AddLookAt(2);
  Node& target = Target({0, 1.6f, 1.0f});
  look.target = &target;
  struct Case {
    float degrees;
    bool follows;
  };
  for (const Case c : {Case{10, true}, Case{-15, true}, Case{30, false}, Case{-45, false}}) {
    SCOPED_TRACE(c.degrees);
    target.SetPosition(head.Position() + Vec3(std::sin(c.degrees * math::kDegToRad), 0, std::cos(c.degrees * math::kDegToRad)));
    engine.RunFrames(80);
    for (size_t i = 0; i < eyes.size(); ++i) {
      // Each eye aims at the target from where it is, then turns by half the spread's angle:
      // the first eye one way, the second the other.
      const Vec3 to = target.Position() - eyes[i]->Position();
      const float spread = std::atan2(look.eyeSpread * 0.5f, glm::length(to)) * math::kRadToDeg;
      const float aimed = std::atan2(to.x, to.z) * math::kRadToDeg + (i == 0 ? -spread : spread);
      EXPECT_NEAR(Yaw(*eyes[i]), c.follows ? aimed : 0.0f, 0.05f) << "eye " << i;
    }
  }
}

TEST_F(Face, EyesWithoutATargetReturnAFifthOfTheWayToRestEachUpdate) {
  EyeLookAt& look = AddLookAt(2);
  Node& target = Target({0.2f, 1.6f, 1.0f});
  look.target = &target;
  engine.RunFrames(60);
  look.target = nullptr;
  float before = math::Angle(eyes[0]->LocalRotation(), math::Identity());
  ASSERT_GT(before, 5.0f);
  for (int update = 0; update < 5; ++update) {
    engine.Step();
    const float now = math::Angle(eyes[0]->LocalRotation(), math::Identity());
    EXPECT_NEAR(now, before * 0.8f, 0.05f);
    before = now;
  }
}

TEST_F(Face, ThirdEyeGetsNoSpreadAndAWarningInEveryUpdate) {
  LogCapture log;
  EyeLookAt& look = AddLookAt(3);
  look.followSpeed = 1.0f;
  Node& target = Target({0, 1.6f, 0.6f});
  look.target = &target;
  engine.RunFrames(3);  // three updates: the first comes in the frame the component starts
  EXPECT_EQ(log.Count("Spread not supported for more than 2 eyes."), 3);
  EXPECT_NEAR(Yaw(*eyes[2]), 0.0f, 0.01f);  // the middle eye looks straight at the target
}

TEST_F(Face, SingleEyeStillTurnsByHalfTheSpread) {
  EyeLookAt& one = AddLookAt(1);
  one.followSpeed = 1.0f;
  eyes[0]->SetLocalPosition({0, 0, 0.07f});
  Node& ahead = Target({0, 1.6f, 0.07f + 0.6f});
  one.target = &ahead;
  engine.RunFrames(3);
  EXPECT_NEAR(Yaw(*eyes[0]), -std::atan2(0.03f, 0.6f) * math::kRadToDeg, 0.05f);
}

TEST_F(Face, EyeLookAtWithoutEyesIsRemovedWithAnError) {
  LogCapture log;
  // Held weakly: the component may already be freed when the frames are over.
  const Ref<EyeLookAt> look = &head.AddComponent<EyeLookAt>();
  engine.RunFrames(2);
  EXPECT_TRUE(log.Contains("Eye refs missing!"));
  EXPECT_TRUE(!look || look->IsDestroyed());
}

TEST_F(Face, HumanoidEyesStandInForAnEmptyEyeList) {
  Node& marla = scene.CreateRoot("Marla");
  marla.SetActive(false);
  marla.AddComponent<ModelInstance>().model = std::string(VELMORA_SOURCE_DIR) + "/content/people/marla.glb";
  auto& humanoid = marla.AddComponent<Humanoid>();
  auto& look = marla.AddComponent<EyeLookAt>();
  look.humanoidAnimator = &humanoid;
  look.updateEyes = true;
  marla.SetActive(true);
  Node& target = Target(humanoid.Bone(HumanBone::LeftEye)->Position() + Vec3(0.15f, 0.0f, 1.0f));
  look.target = &target;
  engine.RunFrames(60);
  EXPECT_GT(Yaw(*humanoid.Bone(HumanBone::LeftEye)), 6.0f);
  EXPECT_GT(Yaw(*humanoid.Bone(HumanBone::RightEye)), 3.0f);
}

TEST_F(Face, LidsStayOpenHalfASecondAndShutForJustOverATenth) {
  Engine& fast = engine;
  Node& face = head;
  Node& lid = face.CreateChild("Lid");
  auto& blink = face.AddComponent<EyeBlink>();
  blink.eyes.emplace_back(&lid);
  blink.closedAngle = 40.0f;
  blink.blinkChance = 1.0f;  // blink as soon as allowed
  fast.Step();
  double openedAt = Time::GameTimeExact(), closedAt = -1.0;
  int blinks = 0;
  for (int frame = 0; frame < 3000; ++frame) {
    const auto before = blink.state;
    fast.Step();
    const double now = Time::GameTimeExact();
    if (before == EyeBlink::State::Open && blink.state == EyeBlink::State::Closed) {
      EXPECT_GE(now - openedAt, 0.5 - 1e-5);  // game time is a float
      EXPECT_LT(now - openedAt, 0.5 + 0.0021);
      EXPECT_NEAR(math::Angle(lid.LocalRotation(), math::Euler(-40, 0, 0)), 0.0f, 0.01f);
      closedAt = now;
      ++blinks;
    }
    if (before == EyeBlink::State::Closed && blink.state == EyeBlink::State::Open) {
      EXPECT_GE(now - closedAt, 0.1 - 1e-5);
      EXPECT_LT(now - closedAt, 0.1 + 0.0021);
      EXPECT_NEAR(math::Angle(lid.LocalRotation(), math::Identity()), 0.0f, 0.01f);
      openedAt = now;
    }
  }
  EXPECT_GE(blinks, 4);
}

namespace {

// A face with two eyeballs and a blink shape, from a shipped person; fixed ticks of 0.02 s and
// frames of a millisecond so that a blink's ramp can be timed.
struct Glances : ::testing::Test {
  Engine engine{std::make_unique<SimulatedClock>(1000.0)};
  Scene& scene = engine.CreateScene("Glances");
  Node& jun = scene.CreateRoot("Jun");
  Humanoid* humanoid = nullptr;
  RandomLook* look = nullptr;

  Glances() {
    engine.SetFixedTickRate(50.0);
    Random::Seed(7);
    jun.SetActive(false);
    jun.AddComponent<ModelInstance>().model = std::string(VELMORA_SOURCE_DIR) + "/content/people/jun.glb";
    humanoid = &jun.AddComponent<Humanoid>();
    look = &jun.AddComponent<RandomLook>();
    look->blinkBlendShapeName = "Blink";
  }
  float BlinkWeight() const { return look->headMesh->GetBlendShapeWeight(look->blinkBSindex); }
  Quat Eye() const { return humanoid->Bone(HumanBone::LeftEye)->LocalRotation(); }

  // Seconds during which the blink shape was on, for each blink within `seconds`.
  std::vector<double> BlinkLengths(double seconds) {
    std::vector<double> lengths;
    double onSince = -1.0;
    for (double end = Time::GameTimeExact() + seconds; Time::GameTimeExact() < end;) {
      engine.Step();
      const bool on = BlinkWeight() > 0.0f;
      if (on && onSince < 0) onSince = Time::GameTimeExact();
      if (!on && onSince >= 0) {
        lengths.push_back(Time::GameTimeExact() - onSince);
        onSince = -1.0;
      }
    }
    return lengths;
  }
};

}  // namespace

TEST_F(Glances, GlancesAndBlinksComeTwoToFourSecondsApart) {
  jun.SetActive(true);
  std::vector<double> glances;
  Quat last = Eye();
  std::vector<double> blinkStarts;
  double onSince = -1.0;
  for (double end = 40.0; Time::GameTimeExact() < end;) {
    engine.Step();
    if (math::Angle(Eye(), last) > 0.01f) glances.push_back(Time::GameTimeExact());
    last = Eye();
    if (BlinkWeight() > 0.0f && onSince < 0) blinkStarts.push_back(onSince = Time::GameTimeExact());
    if (BlinkWeight() == 0.0f) onSince = -1.0;
  }
  for (const auto* times : {&glances, &blinkStarts}) {
    ASSERT_GE(times->size(), 9u);
    std::set<long> distinct;
    for (size_t i = 2; i < times->size(); ++i) {
      const double gap = (*times)[i] - (*times)[i - 1];
      EXPECT_GE(gap, 2.0 - 0.021);
      EXPECT_LE(gap, 4.0 + 0.041);
      distinct.insert(std::lround(gap * 10));
    }
    EXPECT_GT(distinct.size(), 3u);  // the shift is drawn afresh each time
  }
  // A glance stays within the largest angle on each axis of the eyes' centre.
  EXPECT_LT(math::Angle(Eye(), math::Identity()), look->randomLookMaxAngle * 1.5f);
}

TEST_F(Glances, DefaultBlinkRampTakesTwoStepsEachWayAtFiftyTicksASecond) {
  look->randomLook = false;  // still eyes: blinks go on
  jun.SetActive(true);
  const Quat still = Eye();
  // 2 steps each way: weights 0 (a step), 50 and at once 100 (the hold), 100 (a step), 50 and at
  // once 0. The shape shows for the hold and one step; with no steps only for the hold, with
  // three for three steps and the hold.
  const std::vector<double> lengths = BlinkLengths(12.0);
  ASSERT_GE(lengths.size(), 2u);
  for (double length : lengths) EXPECT_NEAR(length, 0.03 + 0.02, 0.0025);
  EXPECT_LT(math::Angle(Eye(), still), 0.01f);
}

TEST_F(Glances, ClosedLimitBelowTheOpenOneIsRaisedAndTheBlinkJumps) {
  look->randomLook = false;
  look->blinkClosedLimit = 0.2f;
  look->blinkOpenLimit = 0.6f;
  jun.SetActive(true);
  engine.Step();
  EXPECT_FLOAT_EQ(look->blinkClosedLimit, 0.6f);
  float highest = 0.0f;
  std::vector<double> lengths;
  double onSince = -1.0;
  while (Time::GameTimeExact() < 12.0) {
    engine.Step();
    highest = std::max(highest, BlinkWeight());
    if (BlinkWeight() > 0 && onSince < 0) onSince = Time::GameTimeExact();
    if (BlinkWeight() == 0 && onSince >= 0) {
      lengths.push_back(Time::GameTimeExact() - onSince);
      onSince = -1.0;
    }
  }
  EXPECT_FLOAT_EQ(highest, 60.0f);
  ASSERT_GE(lengths.size(), 2u);
  for (double length : lengths) EXPECT_NEAR(length, 0.03, 0.0025);  // only the hold
}

TEST_F(Glances, MissingBlinkShapeStopsBlinkingWithAWarning) {
  LogCapture log;
  look->blinkBlendShapeName = "Wink";
  jun.SetActive(true);
  engine.Step();
  EXPECT_TRUE(log.Contains("Warning: blink blendshape Wink not found"));
  EXPECT_FALSE(look->randomBlink);
}

TEST_F(Glances, TrackingTurnsTheEyesAtMostItsLimitFromWhereTheyStarted) {
  Node& target = scene.CreateRoot("Far to the side");
  look->randomLook = false;
  look->lookTarget = &target;
  jun.SetActive(true);
  const Vec3 eye = humanoid->Bone(HumanBone::LeftEye)->Position();
  target.SetPosition(eye + Vec3(0.04f, 0.0f, 1.0f));  // about 2°: followed
  engine.RunFrames(600);
  EXPECT_TRUE(look->eyesTrackTarget);
  EXPECT_GT(math::Angle(Eye(), math::Identity()), 1.5f);
  EXPECT_LT(math::Angle(Eye(), math::Identity()), 3.0f);
  target.SetPosition(eye + Vec3(2.0f, 0.0f, 1.0f));  // 63° to the side
  engine.RunFrames(100);
  // The limit counts from where the eyes were 0.3 s after start (already on the first target).
  // The blend toward the limit is linear in the rotations, so it stops a little short of it.
  const float turned = math::Angle(Eye(), look->EyeballStartDirection[0]);
  EXPECT_LE(turned, look->eyeTrackMaxAngle);
  EXPECT_GT(turned, look->eyeTrackMaxAngle - 0.5f);
}
