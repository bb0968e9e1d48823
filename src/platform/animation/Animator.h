#pragma once
// The animation controller on a node: runs a RuntimeAnimatorController's layers. Each layer is
// in one state at a time (entered by Play, by a transition, or by the layer's start) and poses
// the node's hierarchy with that state's clip; layers above the first blend over it by their
// weight. Triggers stay set until a transition consumes them (or ResetTrigger). Transitions are
// checked in the animation phase, after the state's time has moved on; a transition with a
// duration cross-fades from the old state's clip to the new one's. stateEntered is raised when a
// state is entered or a cross-fade into it begins.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/animation/AnimatedComponent.h"
#include "platform/animation/AnimatorController.h"
#include "platform/animation/BoundClip.h"
#include "platform/core/Event.h"

namespace platform {

class Animator : public AnimatedComponent {
 public:
  Animator() : AnimatedComponent({AnimationStage::Pose}) {}

  /// The controller it runs (shared); change it through SetController once running.
  RuntimeAnimatorControllerPtr runtimeAnimatorController;

  /// Raised with the state's name whenever a state is entered (by Play or by a transition).
  Event<const std::string&> stateEntered;

  /// Runs `controller` from its layers' starting states with its parameters' starting values.
  void SetController(RuntimeAnimatorControllerPtr controller);
  /// Enters the state `state` at once, from its start, in the first layer that has it; false
  /// (warning logged) when none has.
  bool Play(const std::string& state);
  /// Enters `state` of layer `layer` at once; false (warning logged) when that layer has no such state.
  bool Play(const std::string& state, int layer);
  /// Name of the current state of `layer` ("" without a controller or states).
  const std::string& CurrentStateName(int layer = 0) const;
  /// Seconds of game time since the current state of `layer` was entered.
  float StateTime(int layer = 0) const;
  /// How far the current state of `layer` has played: 1 per length of its clip (1 without a clip).
  float NormalizedTime(int layer = 0) const;
  /// True while `layer` cross-fades into another state.
  bool IsInTransition(int layer = 0) const;
  /// True when some layer has a state called `state`.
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

  /// Number of layers of the controller.
  int LayerCount() const { return int(layers_.size()); }
  /// Index of the layer called `name`, or -1.
  int GetLayerIndex(const std::string& name) const;
  /// Sets the weight (clamped to 0..1) with which `layer` blends over the layers below it.
  void SetLayerWeight(int layer, float weight);
  /// Weight of `layer` (0 for a layer that does not exist).
  float GetLayerWeight(int layer) const;

  void Animate(AnimationStage stage, float deltaSeconds) override;
  /// Content check: the controller's clips find their nodes below this one.
  void Check(ContentCheck& check) const;

 protected:
  void OnCreate() override;

 private:
  struct LayerRun {
    int current = -1;
    float time = 0.0f;  // seconds in the current state
    bool fresh = false;  // entered this frame: posed at its time without moving on
    int next = -1;       // state being faded into, or -1
    float nextTime = 0.0f;
    float fade = 0.0f, fadeDuration = 0.0f;
    float weight = 1.0f;
  };
  const AnimatorController* Definition() const;
  int Parameter(const std::string& name, AnimatorParameterKind kind, bool warn) const;
  void Bind();
  void Enter(int layer, int state);
  bool Holds(const AnimatorTransition& transition) const;
  void Consume(const AnimatorTransition& transition);
  void CheckTransitions(int layer);
  float ClipTime(int layer, int state, float seconds) const;
  void Pose(int layer);

  RuntimeAnimatorControllerPtr running_;
  uint64_t boundVersion_ = 0;
  std::vector<LayerRun> layers_;
  std::vector<float> values_;                // per parameter
  std::vector<std::vector<BoundClip>> bound_;  // per layer, per state
};

}  // namespace platform
