/*
 * Runs glances, tracking and blinks from the fixed tick, once OnFirstFrame has settled the eyes,
 * the face and the mode. Glances and tracking both go through Aim, which turns the left eye toward
 * a point and copies its local rotation to the right one. Blinks run beside them as the BlinkBlend
 * routine, with the blinking flag keeping a second one from starting. GetStartAngles records the
 * pose from which the tracking limit is measured.
 */
#include "character/RandomLook.h"

#include <cmath>
#include <cstdio>

#include "platform/content/Registry.h"
#include "platform/graphics/Humanoid.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "platform/log/Log.h"
#include "platform/random/Random.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace quillfern::velmora {

using platform::Node;
using platform::Quat;
using platform::Vec3;
namespace math = platform::math;

VELMORA_REGISTER_ROOT(RandomLook) {
  type.Field("eyeballJoints", &RandomLook::eyeballJoints)
      .Field("headMesh", &RandomLook::headMesh)
      .Field("blinkBlendShapeName", &RandomLook::blinkBlendShapeName)
      .Field("lookTarget", &RandomLook::lookTarget)
      .Field("randomLook", &RandomLook::randomLook)
      .Field("randomBlink", &RandomLook::randomBlink)
      .Field("changeLookPeriod", &RandomLook::changeLookPeriod)
      .Field("randomLookMaxAngle", &RandomLook::randomLookMaxAngle)
      .Field("eyeTrackMaxAngle", &RandomLook::eyeTrackMaxAngle)
      .Field("blinkPeriod", &RandomLook::blinkPeriod)
      .Field("blinkSpeed", &RandomLook::blinkSpeed)
      .Field("blinkHoldTime", &RandomLook::blinkHoldTime)
      .Field("blinkClosedLimit", &RandomLook::blinkClosedLimit)
      .Field("blinkOpenLimit", &RandomLook::blinkOpenLimit)
      .Field("lookAngleOffset", &RandomLook::lookAngleOffset)
      .Field("eyesForwardVector", &RandomLook::eyesForwardVector);
}

namespace {

// A random shift of a period: uniform in [-1, 1] seconds.
float PeriodShift() { return (platform::Random::Range(0.0f, 10.0f) - 5.0f) / 5.0f; }

std::string Text(const Vec3& v) {
  char text[96];
  std::snprintf(text, sizeof text, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
  return text;
}

}  // namespace

// Sized for both eyes at once because tracking can read the entries before GetStartAngles has
// filled them; until then they are identity.
RandomLook::RandomLook() : EyeballStartDirection(2, math::Identity()) {}

// Check this before calling Aim or InitializeRandomLook, which use both eyes without a test of
// their own.
bool RandomLook::Usable() const { return eyeballJoints.size() >= 2 && eyeballJoints[0] && eyeballJoints[1]; }

void RandomLook::OnFirstFrame() {
  auto* humanoid = GetNode().GetComponentInParent<platform::Humanoid>();
  if (humanoid && !humanoid->Bind()) humanoid = nullptr;
  if (eyeballJoints.empty() && humanoid)
    for (platform::HumanBone bone : {platform::HumanBone::LeftEye, platform::HumanBone::RightEye})
      if (Node* eye = humanoid->Bone(bone)) eyeballJoints.emplace_back(eye);
  if (!headMesh && humanoid) headMesh = humanoid->Face();
  if (Usable()) {
    StartRoutine(GetStartAngles());
    if (!randomLook && lookTarget) eyesTrackTarget = true;
    else if (randomLook) InitializeRandomLook();
    else eyesTrackTarget = false;
  } else {
    // Lacking two eyes turns off only the looking; blinks depend on the face and can still run.
    randomLook = false;
    eyesTrackTarget = false;
  }
  if (!blinkBlendShapeName.empty()) {
    platform::SkinnedMeshRenderer* mesh = headMesh.Get();
    const int found = mesh ? mesh->GetBlendShapeIndex(blinkBlendShapeName) : -1;
    if (found >= 0) blinkBSindex = found;
    // A failed lookup keeps an index already held in blinkBSindex; random blinking is turned off
    // only when there is neither.
    if (found < 0 && blinkBSindex == -1) {
      platform::Log::Warning("Warning: blink blendshape " + blinkBlendShapeName + " not found");
      randomBlink = false;
    }
  }
  lastBlinkTime = 0.0f;
  blinkPeriodRandom = PeriodShift();
  // A closed limit below the open one would make the step count in BlinkBlend negative, and both
  // ramps would be skipped.
  if (blinkClosedLimit < blinkOpenLimit) blinkClosedLimit = blinkOpenLimit;
}

platform::Routine RandomLook::GetStartAngles() {
  co_await platform::Wait(0.3);
  for (size_t i = 0; i < 2; ++i)
    if (Node* eye = eyeballJoints[i].Get()) EyeballStartDirection[i] = eye->LocalRotation();
}

// Places a centre node midway between the eyes and the glance target beneath it. Both hang from
// the left eye's parent, so the glance point moves with the head rather than with the eyeball. The
// centre's world direction is set only here; afterwards it turns with that parent.
void RandomLook::InitializeRandomLook() {
  eyesTrackTarget = false;
  Node* left = eyeballJoints[0].Get();
  Node* right = eyeballJoints[1].Get();
  Node* parent = left->Parent() ? left->Parent() : &GetNode();
  Node& centre = parent->CreateChild("EyesCenter");
  centre.SetPosition((left->Position() + right->Position()) * 0.5f);
  centre.SetRotation(math::LookRotation(eyesForwardVector));
  Node& glance = centre.CreateChild("RandomLookTarget");
  EyesCenterObject = &centre;
  RandomLookTarget = &glance;
  randomLookTarget = &glance;
}

// The offset turns the left eye in its own axes after it faces the point. The right eye copies the
// result instead of aiming itself, so the two turn alike and do not converge on a near point.
void RandomLook::Aim(const Vec3& at) {
  Node* left = eyeballJoints[0].Get();
  Node* right = eyeballJoints[1].Get();
  left->SetRotation(math::LookRotation(at - left->Position()));
  left->SetLocalRotation(left->LocalRotation() * math::Euler(lookAngleOffset));
  right->SetLocalRotation(left->LocalRotation());
}

void RandomLook::StartRandomLook() {
  if (!Usable()) return;
  if (!randomLookTarget) InitializeRandomLook();
  const float x = platform::Random::Range(-randomLookMaxAngle, randomLookMaxAngle);
  const float y = platform::Random::Range(-randomLookMaxAngle, randomLookMaxAngle);
  // 1 / tan(90 - d) equals tan(d), the sideways shift at depth 1 that lies d degrees off the
  // forward axis: 20 degrees gives about 0.36, and -20 gives -0.36.
  auto cotangentOf = [](float degrees) { return 1.0f / std::tan((90.0f - degrees) * math::kDegToRad); };
  randomLookTarget->SetLocalPosition({cotangentOf(x), cotangentOf(y), 1.0f});
  Aim(randomLookTarget->Position());
}

void RandomLook::StartBlink() {
  if (blinking) return;
  blinkBlendRoutine = StartRoutine(BlinkBlend());
}

void RandomLook::SetBlinkWeight(float weight) {
  if (platform::SkinnedMeshRenderer* mesh = headMesh.Get()) mesh->SetBlendShapeWeight(blinkBSindex, weight);
}

platform::Routine RandomLook::BlinkBlend() {
  blinking = true;
  const float dt = platform::Time::DeltaTime();
  // The default speed of 0.7 and limits of 1 and 0 give a ramp of 0.1 / 2.11, about 0.047 seconds;
  // with a dt of 0.01 that is 4.7, rounded to 5 steps. A long frame can round to 0 steps, and the
  // lids then snap shut and open without ramps.
  const int steps = int(std::nearbyint((blinkClosedLimit - blinkOpenLimit) * (0.1f / (blinkSpeed * 3.0f + 0.01f) / dt)));
  SetBlinkWeight(0.0f);
  for (int i = 0; i < steps; ++i) {
    SetBlinkWeight(float(i) / float(steps) * 100.0f);
    // Waits on even steps only, so weights set on odd steps are replaced before the routine
    // pauses: of 5 steps, those at 0, 40 and 80 are held.
    if (i % 2 == 0) co_await platform::Wait(dt);
  }
  SetBlinkWeight(blinkClosedLimit * 100.0f);
  co_await platform::Wait(blinkHoldTime);
  for (int i = 0; i < steps; ++i) {
    SetBlinkWeight(blinkClosedLimit * 100.0f - float(i) / float(steps) * 100.0f);
    if (i % 2 == 0) co_await platform::Wait(dt);
  }
  // The ramp ends one step short, at 20 for 5 steps from full, so the last drop is made here.
  SetBlinkWeight(0.0f);
  blinking = false;
}

void RandomLook::OnFixedTick() {
  const float now = platform::Time::GameTime();
  // The random shift moves the due time: with a period of 3 and a shift of -0.4, the next blink
  // starts in the first tick more than 2.6 seconds after the last.
  if (randomBlink && now - (lastBlinkTime + blinkPeriodRandom) > blinkPeriod) {
    StartBlink();
    lastBlinkTime = now;
    blinkPeriodRandom = PeriodShift();
  }
  if (randomLook && now - (lastLookChangeTime + lookChangePeriodRandom) > changeLookPeriod) {
    StartRandomLook();
    lastLookChangeTime = now;
    lookChangePeriodRandom = PeriodShift();
  } else if (eyesTrackTarget && lookTarget && Usable()) {
    Aim(lookTarget->Position());
    Node* left = eyeballJoints[0].Get();
    Node* right = eyeballJoints[1].Get();
    const float a = math::Angle(left->LocalRotation() * math::Euler(lookAngleOffset), EyeballStartDirection[0]);
    platform::Log::Info("start: " + Text(math::ToEuler(EyeballStartDirection[0])) + ", current: " + Text(math::ToEuler(left->LocalRotation())));
    if (a > eyeTrackMaxAngle) {
      // Blending by the share of the limit cuts the turn back to it: without a lookAngleOffset, an
      // eye 25 degrees from its start under a limit of 10 goes 0.4 of the way, about 10 degrees.
      left->SetLocalRotation(math::Lerp(EyeballStartDirection[0], left->LocalRotation(), eyeTrackMaxAngle / a));
      // Copied again because Aim gave the right eye the turn before it was limited.
      right->SetLocalRotation(left->LocalRotation());
    }
  }
}

}  // namespace quillfern::velmora
