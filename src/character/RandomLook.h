#pragma once
// Random glances and blend-shape blinks of two eyeballs, run in fixed ticks: every few seconds
// (`changeLookPeriod`, shifted at random by up to a second) the eyes jump to a random point within
// `randomLookMaxAngle` on each axis; or, in tracking mode, they follow `lookTarget` but turn at
// most `eyeTrackMaxAngle` from where they started. Every `blinkPeriod` seconds (shifted the same
// way) the face's blink shape closes and opens over a short ramp. The mode is fixed at start:
// random glances, tracking (random look off and a target set), or still eyes.
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"

namespace platform {
class Node;
class SkinnedMeshRenderer;
}  // namespace platform

namespace quillfern::velmora {

class RandomLook : public platform::Component {
 public:
  RandomLook();

  /// The eyeballs; entries 0 and 1 are used (a humanoid's eyes when empty).
  std::vector<platform::Ref<platform::Node>> eyeballJoints;
  /// The face with the blink shape (a humanoid's face when not set), and the shape's name.
  platform::Ref<platform::SkinnedMeshRenderer> headMesh;
  std::string blinkBlendShapeName;
  /// What tracking mode follows.
  platform::Ref<platform::Node> lookTarget;
  bool randomLook = true;
  bool eyesTrackTarget = false;
  bool randomBlink = true;
  /// Mean seconds between glances; largest glance per axis and largest tracking turn, degrees.
  float changeLookPeriod = 3.0f;
  float randomLookMaxAngle = 20.0f;
  float eyeTrackMaxAngle = 10.0f;
  /// Mean seconds between blinks, speed of the ramps, seconds held closed, and the closed and
  /// open weights as fractions of full.
  float blinkPeriod = 3.0f;
  float blinkSpeed = 0.7f;
  float blinkHoldTime = 0.03f;
  float blinkClosedLimit = 1.0f;
  float blinkOpenLimit = 0.0f;
  /// Euler degrees applied after aiming an eyeball; the world direction the eyes' centre faces.
  platform::Vec3 lookAngleOffset{0.0f};
  platform::Vec3 eyesForwardVector{0.0f, 0.0f, 1.0f};
  int blinkBSindex = -1;
  float lastBlinkTime = 0.0f;
  float lastLookChangeTime = 0.0f;
  float blinkPeriodRandom = 0.0f;
  float lookChangePeriodRandom = 0.0f;
  bool blinking = false;
  /// The eyeballs' local orientations 0.3 seconds after start.
  std::vector<platform::Quat> EyeballStartDirection;
  platform::Ref<platform::Node> RandomLookTarget;
  platform::Ref<platform::Node> EyesCenterObject;
  platform::Ref<platform::Node> randomLookTarget;
  platform::RoutineHandle blinkBlendRoutine;

  /// Starts one glance now.
  void StartRandomLook();
  /// Starts one blink now, unless one is running.
  void StartBlink();

 protected:
  void OnFirstFrame() override;
  void OnFixedTick() override;

 private:
  void InitializeRandomLook();
  void Aim(const platform::Vec3& at);
  platform::Routine BlinkBlend();
  platform::Routine GetStartAngles();
  void SetBlinkWeight(float weight);
  bool Usable() const;
};

}  // namespace quillfern::velmora
