/*
 * Plays each layer of a controller as a state machine over clips bound to the node's hierarchy.
 * SetController rebuilds the layer runs, parameter values and bound clips, which share their
 * indexes with the controller's layers, parameters and states. Each frame Animate takes the layers
 * in order: it moves their times on, poses, checks transitions, poses again after a change, and
 * then fires clip events. Parameters of all four kinds are stored as floats, so conditions compare
 * plain numbers.
 */
#include "platform/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {

VELMORA_REGISTER_ROOT(Animator) {
  type.Field("runtimeAnimatorController", &Animator::runtimeAnimatorController).Check(&Animator::Check);
}

namespace {
const char* KindName(AnimatorParameterKind kind) {
  switch (kind) {
    case AnimatorParameterKind::Float: return "float";
    case AnimatorParameterKind::Int: return "int";
    case AnimatorParameterKind::Bool: return "bool";
    case AnimatorParameterKind::Trigger: return "trigger";
  }
  return "?";
}
const std::string kNoState;
}  // namespace

void Animator::Check(ContentCheck& check) const { BoundClip::CheckTargets(runtimeAnimatorController.get(), GetNode(), check); }

void Animator::OnCreate() { SetController(runtimeAnimatorController); }

const AnimatorController* Animator::Definition() const { return running_ ? running_->Definition() : nullptr; }

void Animator::SetController(RuntimeAnimatorControllerPtr controller) {
  runtimeAnimatorController = controller;
  running_ = std::move(controller);
  layers_.clear();
  values_.clear();
  bound_.clear();
  const AnimatorController* definition = Definition();
  if (!definition) return;
  // A trigger starts cleared even if it was given a defaultValue; the other kinds take theirs.
  for (const auto& parameter : definition->parameters)
    values_.push_back(parameter.kind == AnimatorParameterKind::Trigger ? 0.0f : parameter.defaultValue);
  // Comes before any Enter, because Enter raises stateEntered and a handler asking for
  // NormalizedTime reads bound_.
  Bind();
  layers_.resize(definition->layers.size());
  for (size_t l = 0; l < layers_.size(); ++l) {
    // The first layer ignores its defaultWeight and starts at full weight, as there is nothing
    // below it to blend over.
    layers_[l].weight = l == 0 ? 1.0f : std::clamp(definition->layers[l].defaultWeight, 0.0f, 1.0f);
    const int start = definition->layers[l].DefaultStateIndex();
    if (start >= 0) Enter(int(l), start);
  }
}

// Resolves each state's clip through the running controller, so that overrides apply, and records
// the version it did this for. Times and current states are left alone, so a replaced clip takes
// over in mid-state at the seconds already reached.
void Animator::Bind() {
  const AnimatorController* definition = Definition();
  boundVersion_ = running_ ? running_->Version() : 0;
  bound_.clear();
  if (!definition) return;
  for (const auto& layer : definition->layers) {
    auto& states = bound_.emplace_back();
    for (const auto& state : layer.states) {
      AnimationClipPtr clip = state.clip ? running_->Resolve(state.clip) : nullptr;
      // A state without a clip still gets an empty entry, which keeps the indexes in step with the
      // layer's states.
      states.push_back(clip ? BoundClip(clip, GetNode()) : BoundClip());
    }
  }
}

// Both indexes must be valid, since neither is checked here. Clearing next drops a cross-fade in
// progress, and the event comes last so that a handler sees the new state already in place.
void Animator::Enter(int layer, int state) {
  LayerRun& run = layers_[size_t(layer)];
  run.current = state;
  run.time = 0.0f;
  run.fresh = true;
  run.next = -1;
  stateEntered.Invoke(Definition()->layers[size_t(layer)].states[size_t(state)].name);
}

bool Animator::Play(const std::string& state) {
  const AnimatorController* definition = Definition();
  if (definition)
    for (size_t l = 0; l < definition->layers.size(); ++l)
      if (int s = definition->layers[l].FindState(state); s >= 0) {
        Enter(int(l), s);
        return true;
      }
  Log::Warning("Animator on '" + GetNode().Name() + "' has no state '" + state + "'");
  return false;
}

bool Animator::Play(const std::string& state, int layer) {
  const AnimatorController* definition = Definition();
  const int s = definition && layer >= 0 && layer < LayerCount() ? definition->layers[size_t(layer)].FindState(state) : -1;
  if (s < 0) {
    Log::Warning("Animator on '" + GetNode().Name() + "' has no state '" + state + "' in layer " + std::to_string(layer));
    return false;
  }
  Enter(layer, s);
  return true;
}

const std::string& Animator::CurrentStateName(int layer) const {
  if (layer < 0 || layer >= LayerCount() || layers_[size_t(layer)].current < 0) return kNoState;
  return Definition()->layers[size_t(layer)].states[size_t(layers_[size_t(layer)].current)].name;
}

float Animator::StateTime(int layer) const {
  return layer >= 0 && layer < LayerCount() ? layers_[size_t(layer)].time : 0.0f;
}

// Not wrapped for looping clips: a clip of 2 seconds at speed 1.5 gives 4 * 1.5 / 2 = 3 after 4
// seconds. A state without length counts as played through, so an exit time of up to 1 passes at
// once.
float Animator::NormalizedTime(int layer) const {
  if (layer < 0 || layer >= LayerCount() || layers_[size_t(layer)].current < 0) return 0.0f;
  const LayerRun& run = layers_[size_t(layer)];
  const AnimatorState& state = Definition()->layers[size_t(layer)].states[size_t(run.current)];
  const float length = bound_[size_t(layer)][size_t(run.current)].Length();
  return length > 0.0f ? run.time * state.speed / length : 1.0f;
}

bool Animator::IsInTransition(int layer) const {
  return layer >= 0 && layer < LayerCount() && layers_[size_t(layer)].next >= 0;
}

bool Animator::HasState(const std::string& state) const {
  const AnimatorController* definition = Definition();
  if (!definition) return false;
  return std::any_of(definition->layers.begin(), definition->layers.end(),
                     [&state](const AnimatorLayer& layer) { return layer.FindState(state) >= 0; });
}

// Name and kind must both match. Setters ask for a warning on failure, while getters stay silent
// and fall back to zero or false.
int Animator::Parameter(const std::string& name, AnimatorParameterKind kind, bool warn) const {
  const AnimatorController* definition = Definition();
  const int index = definition ? definition->FindParameter(name) : -1;
  if (index >= 0 && definition->parameters[size_t(index)].kind == kind) return index;
  if (warn) Log::Warning("Animator on '" + GetNode().Name() + "' has no " + KindName(kind) + " parameter '" + name + "'");
  return -1;
}

void Animator::SetTrigger(const std::string& name) {
  if (int p = Parameter(name, AnimatorParameterKind::Trigger, true); p >= 0) values_[size_t(p)] = 1.0f;
}
void Animator::ResetTrigger(const std::string& name) {
  if (int p = Parameter(name, AnimatorParameterKind::Trigger, true); p >= 0) values_[size_t(p)] = 0.0f;
}
bool Animator::GetTrigger(const std::string& name) const {
  const int p = Parameter(name, AnimatorParameterKind::Trigger, false);
  return p >= 0 && values_[size_t(p)] != 0.0f;
}
void Animator::SetFloat(const std::string& name, float value) {
  if (int p = Parameter(name, AnimatorParameterKind::Float, true); p >= 0) values_[size_t(p)] = value;
}
float Animator::GetFloat(const std::string& name) const {
  const int p = Parameter(name, AnimatorParameterKind::Float, false);
  return p >= 0 ? values_[size_t(p)] : 0.0f;
}
void Animator::SetInteger(const std::string& name, int value) {
  // A float holds whole numbers exactly up to 16777216 in size; GetInteger rounds it back.
  if (int p = Parameter(name, AnimatorParameterKind::Int, true); p >= 0) values_[size_t(p)] = float(value);
}
int Animator::GetInteger(const std::string& name) const {
  const int p = Parameter(name, AnimatorParameterKind::Int, false);
  return p >= 0 ? int(std::lround(values_[size_t(p)])) : 0;
}
void Animator::SetBool(const std::string& name, bool value) {
  if (int p = Parameter(name, AnimatorParameterKind::Bool, true); p >= 0) values_[size_t(p)] = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const {
  const int p = Parameter(name, AnimatorParameterKind::Bool, false);
  return p >= 0 && values_[size_t(p)] != 0.0f;
}

int Animator::GetLayerIndex(const std::string& name) const {
  const AnimatorController* definition = Definition();
  if (!definition) return -1;
  for (size_t l = 0; l < definition->layers.size(); ++l)
    if (definition->layers[l].name == name) return int(l);
  return -1;
}

void Animator::SetLayerWeight(int layer, float weight) {
  if (layer >= 0 && layer < LayerCount()) layers_[size_t(layer)].weight = std::clamp(weight, 0.0f, 1.0f);
}

float Animator::GetLayerWeight(int layer) const {
  return layer >= 0 && layer < LayerCount() ? layers_[size_t(layer)].weight : 0.0f;
}

// All conditions must hold. An empty list holds too, which lets a transition fire on its exit time
// alone.
bool Animator::Holds(const AnimatorTransition& transition) const {
  const AnimatorController* definition = Definition();
  for (const auto& condition : transition.conditions) {
    const int p = definition->FindParameter(condition.parameter);
    if (p < 0) return false;  // the content check reports it; at run time the transition never fires
    const float v = values_[size_t(p)];
    bool ok = false;
    switch (condition.mode) {
      case AnimatorConditionMode::If: ok = v != 0.0f; break;
      case AnimatorConditionMode::IfNot: ok = v == 0.0f; break;
      case AnimatorConditionMode::Greater: ok = v > condition.threshold; break;
      case AnimatorConditionMode::Less: ok = v < condition.threshold; break;
      case AnimatorConditionMode::Equals: ok = v == condition.threshold; break;
      case AnimatorConditionMode::NotEqual: ok = v != condition.threshold; break;
    }
    if (!ok) return false;
  }
  return true;
}

// Called only once the whole transition holds, so a trigger is not lost when another condition
// fails. Values are shared by all layers: a trigger consumed by layer 0 is already cleared when
// layer 1 checks its transitions later in the same frame.
void Animator::Consume(const AnimatorTransition& transition) {
  const AnimatorController* definition = Definition();
  for (const auto& condition : transition.conditions) {
    const int p = definition->FindParameter(condition.parameter);
    if (p >= 0 && definition->parameters[size_t(p)].kind == AnimatorParameterKind::Trigger) values_[size_t(p)] = 0.0f;
  }
}

// Takes at most one transition per call, and none while a cross-fade runs.
void Animator::CheckTransitions(int layer) {
  const AnimatorLayer& definition = Definition()->layers[size_t(layer)];
  LayerRun& run = layers_[size_t(layer)];
  if (run.next >= 0 || run.current < 0) return;
  const std::string& current = definition.states[size_t(run.current)].name;
  // Transitions from any state first, then those of the current state, each in authored order.
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& transition : definition.transitions) {
      if (pass == 0 ? !transition.from.empty() : transition.from != current) continue;
      const int to = definition.FindState(transition.to);
      // Without the second test, an any-state transition on a bool that stays true would restart
      // its own target again and again. A transition that names the current state in from may
      // still lead back to it.
      if (to < 0 || (pass == 0 && to == run.current)) continue;
      // A negative exitTime means no waiting. With a clip of 2 seconds at speed 1, an exitTime of
      // 0.5 passes from 1 second on and stays passed, as NormalizedTime does not wrap.
      if (transition.exitTime >= 0.0f && NormalizedTime(layer) < transition.exitTime) continue;
      if (!Holds(transition)) continue;
      Consume(transition);
      // Entering directly here also keeps fadeDuration above zero for the division in Pose.
      if (transition.duration <= 0.0f) {
        Enter(layer, to);
        return;
      }
      // The old state stays current until the fade ends, so CurrentStateName still gives its name
      // after stateEntered has announced the new one.
      run.next = to;
      run.nextTime = 0.0f;
      run.fade = 0.0f;
      run.fadeDuration = transition.duration;
      stateEntered.Invoke(definition.states[size_t(to)].name);
      return;
    }
}

// Turns seconds in a state into a time within its clip. For a length of 2, speed 1.5 and 3
// seconds, t is 4.5: a looping clip wraps to 0.5 and another holds at 2. Negative times are held
// at 0 in both cases.
float Animator::ClipTime(int layer, int state, float seconds) const {
  const BoundClip& bound = bound_[size_t(layer)][size_t(state)];
  const float t = seconds * Definition()->layers[size_t(layer)].states[size_t(state)].speed;
  const float length = bound.Length();
  if (length <= 0.0f) return 0.0f;
  if (bound.Loops()) return std::fmod(std::max(t, 0.0f), length);
  return std::clamp(t, 0.0f, length);
}

// The old state goes on at the layer's weight and the new one over it at a growing share. At
// weight 0.5, with 0.1 of a 0.4 second fade gone, the new state is applied at 0.5 * 0.25 = 0.125.
void Animator::Pose(int layer) {
  const LayerRun& run = layers_[size_t(layer)];
  if (run.weight <= 0.0f || run.current < 0) return;
  auto& states = bound_[size_t(layer)];
  states[size_t(run.current)].Apply(ClipTime(layer, run.current, run.time), run.weight);
  if (run.next >= 0) {
    const float f = std::clamp(run.fade / run.fadeDuration, 0.0f, 1.0f);
    states[size_t(run.next)].Apply(ClipTime(layer, run.next, run.nextTime), run.weight * f);
  }
}

void Animator::Animate(AnimationStage, float deltaSeconds) {
  if (!Definition()) return;
  // A controller can be shared, so a changed override is noticed here by comparing versions rather
  // than by a call to each animator.
  if (running_->Version() != boundVersion_) Bind();
  for (int l = 0; l < LayerCount(); ++l) {
    LayerRun& run = layers_[size_t(l)];
    // A state entered last frame fires the events at its start too.
    const float before = run.current < 0 ? 0.0f : run.fresh ? -1e-6f : ClipTime(l, run.current, run.time);
    const int beforeState = run.current;
    // A state entered by Play since the last update is shown at its start before any time is
    // added.
    if (run.fresh) run.fresh = false;
    else run.time += deltaSeconds;
    if (run.next >= 0) {
      run.nextTime += deltaSeconds;
      run.fade += deltaSeconds;
      // The time the new state gathered during the fade carries over, so its clip does not jump
      // back to the start.
      if (run.fade >= run.fadeDuration) {
        run.current = run.next;
        run.time = run.nextTime;
        run.next = -1;
      }
    }
    // The state posed at the time it reached, so that one leaving at its end leaves its last pose.
    Pose(l);
    const int posed = run.current, posedNext = run.next;
    CheckTransitions(l);
    // Entering another state changes current and starting a fade changes next, so both are
    // compared. Posing again shows the change in this frame.
    if (run.current != posed || run.next != posedNext) Pose(l);
    run.fresh = false;  // a state entered here has shown its start and moves on next frame
    // Events of the state that played on; a method they call may change this animator.
    if (run.current == beforeState && beforeState >= 0) {
      const BoundClip& bound = bound_[size_t(l)][size_t(beforeState)];
      if (bound.Clip() && !bound.Clip()->events.empty()) {
        const float now = ClipTime(l, beforeState, run.time);
        const float length = bound.Length();
        // Held in locals because a method called by an event may set another controller, which
        // clears bound_ and leaves the reference above dangling.
        AnimationClipPtr clip = bound.Clip();
        Ref<Node> root(&GetNode());
        if (now >= before) BoundClip::FireEvents(clip, root, before, now);
        else {
          // A smaller time means the clip wrapped, so the span is fired in two parts. With length
          // 2, going from 1.9 to 0.1 covers 1.9 to 2 and then the start up to 0.1; beginning at -1
          // takes in an event at 0.
          BoundClip::FireEvents(clip, root, before, length);
          BoundClip::FireEvents(clip, root, -1.0f, now);
        }
        // The events may have replaced the controller, so the layer index is tested again before
        // the loop goes on.
        if (!Definition() || l >= LayerCount()) return;
      }
    }
  }
}

}  // namespace platform
