#pragma once
// An animation controller definition: named states, the parameters that drive it and the
// transitions between states. Content describes it as a record asset:
//   {"type": "AnimatorController", "fields": {"states": [{"name": "Idle"}, {"name": "Highlight"}],
//    "parameters": [{"name": "Go", "kind": "Trigger"}],
//    "transitions": [{"from": "Idle", "to": "Highlight", "trigger": "Go"}]}}
// The first state is the one a controller starts in. Shared by every Animator that runs it.
#include <memory>
#include <string>
#include <vector>

#include "platform/content/Asset.h"

namespace platform {

/// One named state of a controller.
struct AnimatorState {
  /// Name that Play() and transitions use.
  std::string name;
  /// Length of the state's motion in seconds (0: none); the state's normalised time counts it.
  float length = 0.0f;
};

/// The kind of value a parameter holds.
enum class AnimatorParameterKind { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

/// A parameter of a controller, with its starting value.
struct AnimatorParameter {
  /// Name that the Set/Get calls use.
  std::string name;
  /// What it holds.
  AnimatorParameterKind kind = AnimatorParameterKind::Float;
  /// Starting value (bools and ints as 0/1 and whole numbers; triggers start unset).
  float defaultValue = 0.0f;
};

/// A change of state fired by a trigger; `from` empty means "from any state".
struct AnimatorTransition {
  /// State it leaves ("" = any).
  std::string from;
  /// State it enters.
  std::string to;
  /// Trigger parameter that fires it.
  std::string trigger;
};

class AnimatorController : public Asset {
 public:
  /// The states; the first is the starting one.
  std::vector<AnimatorState> states;
  /// The parameters with their starting values.
  std::vector<AnimatorParameter> parameters;
  /// The trigger transitions, checked in order.
  std::vector<AnimatorTransition> transitions;

  /// The state called `name`, or nullptr.
  const AnimatorState* FindState(const std::string& name) const;
  /// The parameter called `name`, or nullptr.
  const AnimatorParameter* FindParameter(const std::string& name) const;
};
using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

}  // namespace platform
