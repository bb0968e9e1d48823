#pragma once
// The animation controller on a node: runs an AnimatorController's state machine. It is in one
// named state at a time, entered by Play() or by a transition whose trigger was set; triggers stay
// set until a transition consumes them (or ResetTrigger). Transitions are checked each frame tick.
// The drawing and the clip players read CurrentStateName(), StateTime() and the layer weights.
#include <map>
#include <string>
#include <vector>

#include "platform/animation/AnimatorController.h"
#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace platform {

class Animator : public Component {
 public:
  /// The controller definition it runs (shared); set it through SetController once running.
  AnimatorControllerPtr runtimeAnimatorController;

  /// Raised with the state's name whenever a state is entered (by Play or by a transition).
  Event<const std::string&> stateEntered;

  /// Runs `controller` from its first state with its parameters' starting values.
  void SetController(AnimatorControllerPtr controller);
  /// Enters the state `state` at once, from its start; false (warning logged) when the controller has no such state.
  bool Play(const std::string& state);
  /// Name of the current state ("" without a controller or states).
  const std::string& CurrentStateName() const { return current_; }
  /// Seconds of game time since the current state was entered.
  float StateTime() const { return stateTime_; }
  /// True when the controller has a state called `state`.
  bool HasState(const std::string& state) const;

  /// Sets a trigger parameter until a transition consumes it.
  void SetTrigger(const std::string& name);
  /// Clears a trigger parameter.
  void ResetTrigger(const std::string& name);
  /// True while the trigger is set.
  bool GetTrigger(const std::string& name) const;
  /// Sets or reads a parameter of that kind; setting an unknown name or kind is refused with a warning.
  void SetFloat(const std::string& name, float value);
  float GetFloat(const std::string& name) const;
  void SetInteger(const std::string& name, int value);
  int GetInteger(const std::string& name) const;
  void SetBool(const std::string& name, bool value);
  bool GetBool(const std::string& name) const;
  /// Weight (0..1) of an animation layer; layer 0 always weighs 1 until changed.
  void SetLayerWeight(int layer, float weight);
  /// Weight of `layer` (1 for layer 0 and 0 for the others until set).
  float GetLayerWeight(int layer) const;

 protected:
  void OnCreate() override;
  void OnFrame() override;

 private:
  bool Known(const std::string& name, AnimatorParameterKind kind) const;
  void Enter(const std::string& state);

  AnimatorControllerPtr running_;
  std::string current_;
  float stateTime_ = 0.0f;
  std::map<std::string, float> values_;
  std::map<int, float> layerWeights_;
};

}  // namespace platform
