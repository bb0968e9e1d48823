#pragma once
// Animator controllers: layers of states, each state playing a clip, with transitions fired by
// parameters (triggers, bools, ints, floats) and by the state's clip reaching an exit time.
// Content describes one as a record asset:
//   {"type": "AnimatorController", "fields": {
//     "parameters": [{"name": "Nod", "kind": "Trigger"}, {"name": "talking", "kind": "Bool"}],
//     "layers": [{"name": "Base", "states": [{"name": "Idle", "clip": "animation/idle.json"},
//                                            {"name": "Nod", "clip": "animation/nod.json"}],
//                 "transitions": [{"from": "Idle", "to": "Nod", "conditions": [{"parameter": "Nod"}]},
//                                 {"from": "Nod", "to": "Idle", "exitTime": 1, "duration": 0.25}]}]}}
// A layer starts in its `defaultState` (or its first state); a transition whose `from` is empty
// leaves any state but its own target. An override controller (AnimatorOverrideController)
// plays the same machine with some clips replaced. Shared by every Animator that runs it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/content/Asset.h"

namespace platform {

class ContentCheck;

/// The kind of value a parameter holds.
enum class AnimatorParameterKind { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

/// A parameter of a controller, with its starting value.
struct AnimatorParameter {
  /// Name that the Set/Get calls and conditions use.
  std::string name;
  /// What it holds.
  AnimatorParameterKind kind = AnimatorParameterKind::Float;
  /// Starting value (bools and ints as 0/1 and whole numbers; triggers start unset).
  float defaultValue = 0.0f;
};

/// How a condition compares its parameter: If/IfNot for bools and triggers, the others for numbers.
enum class AnimatorConditionMode { If = 0, IfNot = 1, Greater = 2, Less = 3, Equals = 4, NotEqual = 5 };

/// One test a transition needs to pass.
struct AnimatorCondition {
  std::string parameter;
  AnimatorConditionMode mode = AnimatorConditionMode::If;
  float threshold = 0.0f;
};

/// A change of state: every condition holds and, with an exit time, the state has played that far.
struct AnimatorTransition {
  /// State it leaves ("" = any state).
  std::string from;
  /// State it enters.
  std::string to;
  /// All must hold; triggers among them are consumed when the transition fires.
  std::vector<AnimatorCondition> conditions;
  /// Normalised time of the state (1 = its clip's length once) before which it cannot fire; < 0: none.
  float exitTime = -1.0f;
  /// Seconds of cross-fade into the new state (0: at once).
  float duration = 0.0f;
};

/// One state of a layer.
struct AnimatorState {
  /// Name that Play() and transitions use.
  std::string name;
  /// Clip it plays (none: it holds the pose and counts time only).
  AnimationClipPtr clip;
  /// Playback speed of the clip.
  float speed = 1.0f;
};

/// A state machine whose poses blend over the layers below it by the layer's weight.
struct AnimatorLayer {
  std::string name;
  /// Weight the layer starts with (the first layer always starts at 1).
  float defaultWeight = 1.0f;
  /// State it starts in ("" = its first state).
  std::string defaultState;
  std::vector<AnimatorState> states;
  std::vector<AnimatorTransition> transitions;

  /// Index of the state called `name` in this layer, or -1.
  int FindState(const std::string& name) const;
  /// Index of the starting state (-1 without states).
  int DefaultStateIndex() const;
};

class AnimatorController;

/// What an Animator runs: a controller, or an override of one.
class RuntimeAnimatorController : public Asset {
 public:
  /// The state machine (nullptr when an override has no controller).
  virtual const AnimatorController* Definition() const = 0;
  /// The clip played where the definition names `clip`.
  virtual AnimationClipPtr Resolve(const AnimationClipPtr& clip) const = 0;
  /// Changes whenever Resolve would answer differently (animators bind their clips again).
  virtual uint64_t Version() const { return 0; }
  /// Every distinct clip the definition's states name, in order of first use.
  std::vector<AnimationClipPtr> AnimationClips() const;
};
using RuntimeAnimatorControllerPtr = std::shared_ptr<RuntimeAnimatorController>;

class AnimatorController : public RuntimeAnimatorController {
 public:
  /// The parameters with their starting values.
  std::vector<AnimatorParameter> parameters;
  /// The layers, bottom first.
  std::vector<AnimatorLayer> layers;

  const AnimatorController* Definition() const override { return this; }
  AnimationClipPtr Resolve(const AnimationClipPtr& clip) const override { return clip; }

  /// Index of the parameter called `name`, or -1.
  int FindParameter(const std::string& name) const;
  /// Content check: every state a transition names exists, conditions name parameters and fit their kinds.
  void Check(ContentCheck& check) const;
};
using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

/// Replaces clips of a controller: the Animator plays `override` wherever the controller plays `original`.
struct AnimationClipOverride {
  AnimationClipPtr original;
  AnimationClipPtr replacement;
};

class AnimatorOverrideController : public RuntimeAnimatorController {
 public:
  AnimatorOverrideController() = default;
  /// An override of `controller` that replaces nothing yet.
  explicit AnimatorOverrideController(RuntimeAnimatorControllerPtr controller) : controller(std::move(controller)) {}

  /// The controller whose clips are replaced (itself possibly an override).
  RuntimeAnimatorControllerPtr controller;
  /// The replacements.
  std::vector<AnimationClipOverride> overrides;

  const AnimatorController* Definition() const override { return controller ? controller->Definition() : nullptr; }
  AnimationClipPtr Resolve(const AnimationClipPtr& clip) const override;
  uint64_t Version() const override;

  /// Plays `replacement` wherever the controller plays `original` (nullptr: the original again).
  void SetOverride(const AnimationClipPtr& original, AnimationClipPtr replacement);
  /// The same for the controller's clip called `originalName`; false when it has none of that name.
  bool SetOverride(const std::string& originalName, AnimationClipPtr replacement);
  /// Content check: a controller is set and every original is one of its clips.
  void Check(ContentCheck& check) const;

 private:
  uint64_t version_ = 0;
};
using AnimatorOverrideControllerPtr = std::shared_ptr<AnimatorOverrideController>;

}  // namespace platform
