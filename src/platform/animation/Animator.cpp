#include "platform/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"

namespace platform {

VELMORA_REGISTER_ROOT(Animator) { type.Field("runtimeAnimatorController", &Animator::runtimeAnimatorController); }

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
}  // namespace

void Animator::OnCreate() { SetController(runtimeAnimatorController); }

void Animator::SetController(AnimatorControllerPtr controller) {
  runtimeAnimatorController = controller;
  running_ = std::move(controller);
  values_.clear();
  current_.clear();
  stateTime_ = 0.0f;
  if (!running_) return;
  for (const auto& parameter : running_->parameters)
    values_[parameter.name] = parameter.kind == AnimatorParameterKind::Trigger ? 0.0f : parameter.defaultValue;
  if (!running_->states.empty()) Enter(running_->states.front().name);
}

bool Animator::HasState(const std::string& state) const { return running_ && running_->FindState(state); }

bool Animator::Play(const std::string& state) {
  if (!HasState(state)) {
    Log::Warning("Animator on '" + GetNode().Name() + "' has no state '" + state + "'");
    return false;
  }
  Enter(state);
  return true;
}

void Animator::Enter(const std::string& state) {
  current_ = state;
  stateTime_ = 0.0f;
  stateEntered.Invoke(state);
}

void Animator::OnFrame() {
  stateTime_ += Time::DeltaTime();
  if (!running_) return;
  for (const auto& transition : running_->transitions) {
    if (!transition.from.empty() && transition.from != current_) continue;
    auto value = values_.find(transition.trigger);
    if (value == values_.end() || value->second == 0.0f) continue;
    value->second = 0.0f;
    if (running_->FindState(transition.to)) Enter(transition.to);
    return;
  }
}

bool Animator::Known(const std::string& name, AnimatorParameterKind kind) const {
  const AnimatorParameter* parameter = running_ ? running_->FindParameter(name) : nullptr;
  if (parameter && parameter->kind == kind) return true;
  Log::Warning("Animator on '" + GetNode().Name() + "' has no " + KindName(kind) + " parameter '" + name + "'");
  return false;
}

void Animator::SetTrigger(const std::string& name) {
  if (Known(name, AnimatorParameterKind::Trigger)) values_[name] = 1.0f;
}
void Animator::ResetTrigger(const std::string& name) {
  if (Known(name, AnimatorParameterKind::Trigger)) values_[name] = 0.0f;
}
bool Animator::GetTrigger(const std::string& name) const {
  auto it = values_.find(name);
  return it != values_.end() && it->second != 0.0f;
}
void Animator::SetFloat(const std::string& name, float value) {
  if (Known(name, AnimatorParameterKind::Float)) values_[name] = value;
}
float Animator::GetFloat(const std::string& name) const {
  auto it = values_.find(name);
  return it == values_.end() ? 0.0f : it->second;
}
void Animator::SetInteger(const std::string& name, int value) {
  if (Known(name, AnimatorParameterKind::Int)) values_[name] = float(value);
}
int Animator::GetInteger(const std::string& name) const { return int(std::lround(GetFloat(name))); }
void Animator::SetBool(const std::string& name, bool value) {
  if (Known(name, AnimatorParameterKind::Bool)) values_[name] = value ? 1.0f : 0.0f;
}
bool Animator::GetBool(const std::string& name) const { return GetFloat(name) != 0.0f; }

void Animator::SetLayerWeight(int layer, float weight) { layerWeights_[layer] = std::clamp(weight, 0.0f, 1.0f); }
float Animator::GetLayerWeight(int layer) const {
  auto it = layerWeights_.find(layer);
  if (it != layerWeights_.end()) return it->second;
  return layer == 0 ? 1.0f : 0.0f;
}

}  // namespace platform
