#include "platform/animation/AnimatorController.h"

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(AnimatorState) {
  type.Field("name", &AnimatorState::name).Field("length", &AnimatorState::length);
}

VELMORA_REGISTER_ROOT(AnimatorParameter) {
  type.Field("name", &AnimatorParameter::name)
      .EnumField("kind", &AnimatorParameter::kind, {{"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3}})
      .Field("defaultValue", &AnimatorParameter::defaultValue);
}

VELMORA_REGISTER_ROOT(AnimatorTransition) {
  type.Field("from", &AnimatorTransition::from)
      .Field("to", &AnimatorTransition::to)
      .Field("trigger", &AnimatorTransition::trigger);
}

VELMORA_REGISTER_ROOT(AnimatorController) {
  type.Field("states", &AnimatorController::states)
      .Field("parameters", &AnimatorController::parameters)
      .Field("transitions", &AnimatorController::transitions);
}

const AnimatorState* AnimatorController::FindState(const std::string& name) const {
  for (const auto& state : states)
    if (state.name == name) return &state;
  return nullptr;
}

const AnimatorParameter* AnimatorController::FindParameter(const std::string& name) const {
  for (const auto& parameter : parameters)
    if (parameter.name == name) return &parameter;
  return nullptr;
}

}  // namespace platform
