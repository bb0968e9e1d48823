#pragma once
// Keeps exactly one camera rig alive (the phone build's Cardboard rig), tells the rest of the
// experience which one it is, and drives the Touch controllers' vibration on the headset rig.
#include "core/Singleton.h"
#include "platform/core/Ref.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Node.h"

namespace quillfern::vr {

/// The two rigs the experience can run on.
enum class RigType { Oculus = 0, Cardboard = 1 };

class VRRigManager : public core::Singleton<VRRigManager> {
 public:
  /// Controller numbers of HapticImpulse and Vibrate.
  static constexpr int LEFT_HAND = 1;
  static constexpr int RIGHT_HAND = 2;

  /// Root node of the headset rig (authored); cleared at start-up when unused.
  platform::Ref<platform::Node> oculusRig;
  /// Root node of the phone rig (authored); cleared at start-up when unused.
  platform::Ref<platform::Node> cardboardRig;
  /// Build setting of the headset build: the rigs keep their authored activation instead of the
  /// phone build's forced Cardboard rig.
  bool headsetBuild = false;

  /// The rig in use, decided once at creation.
  RigType activeRigType() const { return activeRigType_; }
  /// The rig node in use.
  platform::Node* ActiveRig() const;
  /// A short vibration pulse on controller `hand` (1 left, 2 right); nothing off the headset rig.
  void HapticImpulse(int hand);
  /// Vibrates controller `hand` for `time` seconds of game time; nothing off the headset rig.
  void Vibrate(int hand, float time);

 protected:
  void OnCreate() override;

 private:
  platform::Routine Impulse(int hand);
  platform::Routine VibrateFor(int hand, float time);

  RigType activeRigType_ = RigType::Cardboard;
};

}  // namespace quillfern::vr
