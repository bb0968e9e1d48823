/*
 * Registers the controller types with the content system and implements their lookups, content
 * checks and clip replacement. States and parameters are found by name, the first match winning,
 * and a running animator works with the resulting index. An override controller wraps another
 * controller and passes Resolve and Version on to it. SetOverride raises the version, which makes
 * animators bind their clips again.
 */
#include "platform/animation/AnimatorController.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(AnimatorParameter) {
  type.Field("name", &AnimatorParameter::name)
      .EnumField("kind", &AnimatorParameter::kind, {{"Float", 0}, {"Int", 1}, {"Bool", 2}, {"Trigger", 3}})
      .Field("defaultValue", &AnimatorParameter::defaultValue);
}

VELMORA_REGISTER_ROOT(AnimatorCondition) {
  type.Field("parameter", &AnimatorCondition::parameter)
      .EnumField("mode", &AnimatorCondition::mode,
                 {{"If", 0}, {"IfNot", 1}, {"Greater", 2}, {"Less", 3}, {"Equals", 4}, {"NotEqual", 5}})
      .Field("threshold", &AnimatorCondition::threshold);
}

VELMORA_REGISTER_ROOT(AnimatorTransition) {
  type.Field("from", &AnimatorTransition::from)
      .Field("to", &AnimatorTransition::to)
      .Field("conditions", &AnimatorTransition::conditions)
      .Field("exitTime", &AnimatorTransition::exitTime)
      .Field("duration", &AnimatorTransition::duration);
}

VELMORA_REGISTER_ROOT(AnimatorState) {
  type.Field("name", &AnimatorState::name).Field("clip", &AnimatorState::clip).Field("speed", &AnimatorState::speed);
}

VELMORA_REGISTER_ROOT(AnimatorLayer) {
  type.Field("name", &AnimatorLayer::name)
      .Field("defaultWeight", &AnimatorLayer::defaultWeight)
      .Field("defaultState", &AnimatorLayer::defaultState)
      .Field("states", &AnimatorLayer::states)
      .Field("transitions", &AnimatorLayer::transitions);
}

// No fields of its own; the two controllers below name it as their base.
VELMORA_REGISTER_ROOT(RuntimeAnimatorController) {}

VELMORA_REGISTER(AnimatorController, RuntimeAnimatorController) {
  type.Field("parameters", &AnimatorController::parameters)
      .Field("layers", &AnimatorController::layers)
      .Check(&AnimatorController::Check);
}

VELMORA_REGISTER_ROOT(AnimationClipOverride) {
  type.Field("original", &AnimationClipOverride::original).Field("replacement", &AnimationClipOverride::replacement);
}

VELMORA_REGISTER(AnimatorOverrideController, RuntimeAnimatorController) {
  type.Field("controller", &AnimatorOverrideController::controller)
      .Field("overrides", &AnimatorOverrideController::overrides)
      .Check(&AnimatorOverrideController::Check);
}

int AnimatorLayer::FindState(const std::string& stateName) const {
  for (size_t i = 0; i < states.size(); ++i)
    if (states[i].name == stateName) return int(i);
  return -1;
}

// Gives -1 only for a layer without states. A defaultState that matches nothing makes FindState
// return -1, which the max turns into the first state.
int AnimatorLayer::DefaultStateIndex() const {
  if (states.empty()) return -1;
  if (defaultState.empty()) return 0;
  return std::max(0, FindState(defaultState));
}

// Lists each clip once, in order of first use. These are the clips as authored, not passed through
// Resolve, which is what the original of an override is compared with.
std::vector<AnimationClipPtr> RuntimeAnimatorController::AnimationClips() const {
  std::vector<AnimationClipPtr> clips;
  const AnimatorController* definition = Definition();
  if (!definition) return clips;
  for (const auto& layer : definition->layers)
    for (const auto& state : layer.states)
      if (state.clip && std::find(clips.begin(), clips.end(), state.clip) == clips.end()) clips.push_back(state.clip);
  return clips;
}

int AnimatorController::FindParameter(const std::string& parameterName) const {
  for (size_t i = 0; i < parameters.size(); ++i)
    if (parameters[i].name == parameterName) return int(i);
  return -1;
}

void AnimatorController::Check(ContentCheck& check) const {
  for (size_t l = 0; l < layers.size(); ++l) {
    const AnimatorLayer& layer = layers[l];
    const std::string at = "/fields/layers/" + std::to_string(l);
    if (!layer.defaultState.empty() && layer.FindState(layer.defaultState) < 0)
      check.Error(at + "/defaultState", "missing state \"" + layer.defaultState + "\" (no state of this layer has that name)");
    for (size_t s = 0; s < layer.states.size(); ++s) {
      const std::string state = at + "/states/" + std::to_string(s);
      // FindState returns the first match, so only later duplicates are reported: for Idle, Run,
      // Idle the state at index 2 finds index 0 and gets the error.
      if (layer.states[s].name.empty()) check.Error(state + "/name", "expected a state name");
      else if (layer.FindState(layer.states[s].name) != int(s)) check.Error(state + "/name", "a second state called \"" + layer.states[s].name + "\"");
      if (!std::isfinite(layer.states[s].speed)) check.Error(state + "/speed", "expected a finite number");
    }
    for (size_t t = 0; t < layer.transitions.size(); ++t) {
      const AnimatorTransition& transition = layer.transitions[t];
      const std::string tr = at + "/transitions/" + std::to_string(t);
      if (!transition.from.empty() && layer.FindState(transition.from) < 0)
        check.Error(tr + "/from", "missing state \"" + transition.from + "\" (no state of this layer has that name)");
      if (layer.FindState(transition.to) < 0)
        check.Error(tr + "/to", "missing state \"" + transition.to + "\" (no state of this layer has that name)");
      // The finite test is needed besides the comparison, because NaN < 0 is false and would pass.
      if (!std::isfinite(transition.duration) || transition.duration < 0)
        check.Error(tr + "/duration", "expected a cross-fade of 0 or more seconds");
      if (!std::isfinite(transition.exitTime)) check.Error(tr + "/exitTime", "expected a finite number");
      // With neither, Animator::Holds would accept the empty list and the transition would fire
      // the first time it is checked.
      if (transition.conditions.empty() && transition.exitTime < 0)
        check.Error(tr, "a transition needs a condition or an exit time");
      for (size_t c = 0; c < transition.conditions.size(); ++c) {
        const AnimatorCondition& condition = transition.conditions[c];
        const std::string cp = tr + "/conditions/" + std::to_string(c);
        const int p = FindParameter(condition.parameter);
        if (p < 0) {
          check.Error(cp + "/parameter", "missing parameter \"" + condition.parameter + "\"");
          continue;
        }
        const bool flag = parameters[size_t(p)].kind == AnimatorParameterKind::Bool ||
                          parameters[size_t(p)].kind == AnimatorParameterKind::Trigger;
        const bool flagMode = condition.mode == AnimatorConditionMode::If || condition.mode == AnimatorConditionMode::IfNot;
        // The kind of the parameter and the kind of the test must agree. A trigger tested with
        // Greater has flag true and flagMode false, and is reported.
        if (flag != flagMode)
          check.Error(cp + "/mode", flag ? "a bool or trigger is tested with If or IfNot"
                                         : "a number is tested with Greater, Less, Equals or NotEqual");
      }
    }
  }
}

// An entry without a replacement is passed over, so the wrapped controller decides. That
// controller is given the original clip and its answer is not looked up here again: if it maps A
// to B and this one maps B to C, resolving A gives B.
AnimationClipPtr AnimatorOverrideController::Resolve(const AnimationClipPtr& clip) const {
  for (const auto& o : overrides)
    if (o.original == clip && o.replacement) return o.replacement;
  return controller ? controller->Resolve(clip) : clip;
}

// SetOverride only ever counts up, so using it at any level of a chain changes the sum. Three
// changes here and two in the wrapped controller give 5.
uint64_t AnimatorOverrideController::Version() const { return version_ + (controller ? controller->Version() : 0); }

// Overrides are changed through here so that running animators notice; an edit made straight to
// the list leaves the version as it was. A null replacement keeps the entry but undoes its effect,
// since Resolve passes over it.
void AnimatorOverrideController::SetOverride(const AnimationClipPtr& original, AnimationClipPtr replacement) {
  ++version_;
  for (auto& o : overrides)
    if (o.original == original) {
      o.replacement = std::move(replacement);
      return;
    }
  overrides.push_back({original, std::move(replacement)});
}

// Searches by the name of the authored clip, not of its present replacement, and takes the first
// match. Without a match nothing changes, the version included.
bool AnimatorOverrideController::SetOverride(const std::string& originalName, AnimationClipPtr replacement) {
  for (const auto& clip : AnimationClips())
    if (clip->Name() == originalName) {
      SetOverride(clip, std::move(replacement));
      return true;
    }
  return false;
}

void AnimatorOverrideController::Check(ContentCheck& check) const {
  if (!controller) {
    check.Error("/fields/controller", "expected the controller whose clips are replaced");
    // Without a controller there are no clips to compare with, so the overrides are not checked
    // one by one.
    return;
  }
  const auto clips = AnimationClips();
  for (size_t i = 0; i < overrides.size(); ++i) {
    const auto& original = overrides[i].original;
    // A missing original is an error as well, reported without an asset path because there is no
    // clip to ask for it.
    if (!original || std::find(clips.begin(), clips.end(), original) == clips.end())
      check.Error("/fields/overrides/" + std::to_string(i) + "/original",
                  "the controller plays no such clip" + (original ? " (" + original->AssetPath() + ")" : std::string()));
  }
}

}  // namespace platform
