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
  std::string name;
  /// Length of the state's motion in seconds (0: none); the state's normalised time counts it.
  float length = 0.0f;
};

/// The kind of value a parameter holds.
enum class AnimatorParameterKind { Float = 0, Int = 1, Bool = 2, Trigger = 3 };

/// A parameter of a controller, with its starting value.
struct AnimatorParameter {
  std::string name;
  AnimatorParameterKind kind = AnimatorParameterKind::Float;
  float defaultValue = 0.0f;
};

/// A change of state fired by a trigger; `from` empty means "from any state".
struct AnimatorTransition {
  std::string from;
  std::string to;
  std::string trigger;
};

class AnimatorController : public Asset {
 public:
  std::vector<AnimatorState> states;
  std::vector<AnimatorParameter> parameters;
  std::vector<AnimatorTransition> transitions;

  /// The state called `name`, or nullptr.
  const AnimatorState* FindState(const std::string& name) const;
  /// The parameter called `name`, or nullptr.
  const AnimatorParameter* FindParameter(const std::string& name) const;
};
using AnimatorControllerPtr = std::shared_ptr<AnimatorController>;

}  // namespace platform
