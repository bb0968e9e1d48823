/*
 * Resolves a clip's curves to nodes and component floats once, so that posing never parses a
 * property or searches for a node. The constructor sorts each curve into a transform channel of a
 * node target or into a field target, then looks for channels that share their key times. Apply
 * walks both lists, using a hint per curve that carries the last key position from one call to the
 * next. FireEvents is independent of a binding and works from the clip, the root and a span of
 * time. The CheckTargets pair repeats the path and component lookups without binding, reporting
 * errors to a content check.
 */
#include "platform/animation/BoundClip.h"

#include <algorithm>

#include "platform/animation/AnimatorController.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"

namespace platform {
namespace {

std::string Describe(const AnimationClip& clip) {
  std::string text = "Animation clip '" + clip.Name() + "'";
  if (!clip.AssetPath().empty()) text += " (" + clip.AssetPath() + ")";
  return text;
}

// Takes the first component, in the node's order, that is not destroyed and whose registered type
// passes IsA for the name. `type` is written only on success, so callers must test the result
// before using it.
Component* FindComponent(const Node& node, const std::string& typeName, const TypeInfo** type) {
  for (auto& c : node.Components()) {
    if (c->IsDestroyed()) continue;
    const TypeInfo* t = Registry::Global().TypeOf(*c);
    if (t && t->IsA(typeName)) {
      *type = t;
      return c.get();
    }
  }
  return nullptr;
}

// Address of the float a field binding writes, or nullptr.
float* FieldAddress(Component& component, const TypeInfo& type, const AnimatedProperty& property) {
  // FindField also reports the type that owns the field. The address has to be computed from the
  // object as that owner type, which is why the component goes through the owner's fromComponent
  // first. The property's component then counts floats from the field's start: 2 lands two floats
  // further on.
  const TypeInfo* owner = nullptr;
  const FieldInfo* field = type.FindField(property.field, &owner);
  if (!field || !owner->fromComponent) return nullptr;
  void* object = owner->fromComponent(&component);
  return object ? static_cast<float*>(field->address(object)) + property.component : nullptr;
}

}  // namespace

BoundClip::BoundClip(AnimationClipPtr clip, Node& root) : clip_(std::move(clip)) {
  if (!clip_) return;
  length_ = clip_->Length();
  // There is one hint for every curve of the clip, skipped ones included, so a curve index can be
  // used directly on this list.
  hints_.assign(clip_->curves.size(), 0);
  for (size_t i = 0; i < clip_->curves.size(); ++i) {
    const CurveBinding& binding = clip_->curves[i];
    auto property = AnimatedProperty::Parse(binding.property);
    if (!property) {
      Log::Warning(Describe(*clip_) + ": unknown property '" + binding.property + "'; that curve is skipped");
      continue;
    }
    Node* node = binding.path.empty() ? &root : root.Find(binding.path);
    if (!node) {
      Log::Warning(Describe(*clip_) + ": '" + binding.path + "' names no node below '" + root.Name() + "'; its " +
                   binding.property + " curve is skipped");
      continue;
    }
    // Channel numbers below kChannels are position (0 to 2), rotation (3 to 6) and scale (7 to 9).
    // If two curves name the same channel of one node, the later index stays.
    if (property->channel < kChannels) {
      TargetFor(*node).curve[property->channel] = int32_t(i);
      ++boundCurves_;
      continue;
    }
    const TypeInfo* type = nullptr;
    Component* component = FindComponent(*node, property->componentType, &type);
    float* value = component ? FieldAddress(*component, *type, *property) : nullptr;
    if (!value) {
      Log::Warning(Describe(*clip_) + ": the node '" + node->Name() + "' has no " + property->componentType + "; its " +
                   binding.property + " curve is skipped");
      continue;
    }
    // The raw float pointer lives inside the component, so it is kept beside a Ref that tells
    // whether the component still exists.
    fields_.push_back({component, value, int32_t(i)});
    ++boundCurves_;
  }
  // This waits until every curve is placed, because the comparison needs all the bound channels of
  // a node.
  for (auto& target : nodes_) FindSharedTiming(target);
}

// Compares every bound channel's key times with those of the first bound one, by exact equality.
// Keys at 0, 0.5 and 1 on all channels share a timing; one channel with keys at 0 and 1 only sets
// `timing` back to -1, and each curve is then searched separately. A single bound channel shares
// with itself.
void BoundClip::FindSharedTiming(NodeTarget& target) const {
  const std::vector<Keyframe>* reference = nullptr;
  for (int32_t c : target.curve) {
    if (c < 0) continue;
    const auto& keys = clip_->curves[size_t(c)].curve.Keys();
    if (!reference) {
      reference = &keys;
      target.timing = c;
      continue;
    }
    bool same = keys.size() == reference->size();
    for (size_t k = 0; same && k < keys.size(); ++k) same = keys[k].time == (*reference)[k].time;
    if (!same) {
      target.timing = -1;
      return;
    }
  }
}

void BoundClip::CheckTargets(const AnimationClip& clip, const Node& root, ContentCheck& check) {
  // Names the object that uses the clip, since an error in a clip asset is reported at the clip's
  // own file, for example at /fields/curves/3/path.
  const std::string user = " (animated from " + check.File() + ", at " + check.Pointer() + ")";
  auto report = [&](size_t curve, const std::string& member, const std::string& message) {
    if (clip.AssetPath().empty()) check.Error("", Describe(clip) + ": " + message);
    else check.Error(clip.AssetPath(), "/fields/curves/" + std::to_string(curve) + "/" + member, message + user);
  };
  for (size_t i = 0; i < clip.curves.size(); ++i) {
    const CurveBinding& binding = clip.curves[i];
    const Node* node = binding.path.empty() ? &root : root.Find(binding.path);
    if (!node) {
      report(i, "path", "'" + binding.path + "' names no node below '" + root.Name() + "'");
      continue;
    }
    auto property = AnimatedProperty::Parse(binding.property);
    const TypeInfo* type = nullptr;
    if (property && property->channel == AnimatedProperty::TransformChannels &&
        !FindComponent(*node, property->componentType, &type))
      report(i, "property", "the node '" + node->Name() + "' has no " + property->componentType);
  }
}

void BoundClip::CheckTargets(const RuntimeAnimatorController* controller, const Node& root, ContentCheck& check) {
  if (!controller) return;
  // AnimationClips lists what the definition names, so each clip is resolved to check the one that
  // will be played.
  for (const auto& clip : controller->AnimationClips())
    if (auto played = controller->Resolve(clip)) CheckTargets(*played, root, check);
}

// The returned reference points into `nodes_` and holds only until the next new target is added,
// so use it at once.
BoundClip::NodeTarget& BoundClip::TargetFor(Node& node) {
  for (auto& target : nodes_)
    if (target.node.Get() == &node) return target;
  NodeTarget target{&node, {}};
  // The braces above leave the indices at 0, which is a valid curve, so unbound channels must be
  // set to -1 explicitly.
  std::fill(std::begin(target.curve), std::end(target.curve), -1);
  nodes_.push_back(target);
  return nodes_.back();
}

float BoundClip::Sample(int32_t curve, float time) {
  return clip_->curves[size_t(curve)].curve.Evaluate(time, hints_[size_t(curve)]);
}

// Channels without a curve keep the node's current value, and a weight of 1 or more replaces
// instead of blending. With a current value of 2, a curve value of 4 and a weight of 0.25 the
// result is 2.5. Layers can therefore be applied one after another, lowest first.
void BoundClip::Apply(float time, float weight) {
  if (!clip_ || weight <= 0.0f) return;
  const bool full = weight >= 1.0f;
  const auto& curves = clip_->curves;
  for (auto& target : nodes_) {
    Node* node = target.node.Get();
    if (!node) continue;
    const int32_t* c = target.curve;
    // Curves sharing their key times (a recorded node's ten) find their keys once.
    AnimationCurve::Position shared;
    if (target.timing >= 0) shared = curves[size_t(target.timing)].curve.Locate(time, hints_[size_t(target.timing)]);
    auto value = [&](int channel) {
      if (target.timing < 0) return Sample(c[channel], time);
      const AnimationCurve& curve = curves[size_t(c[channel])].curve;
      // Playback walks hundreds of key arrays forward at once, more streams than the hardware
      // prefetcher follows: ask for the keys a few frames ahead now.
      if (shared.segment >= 0 && size_t(shared.segment) + 8 < curve.KeyCount())
        __builtin_prefetch(curve.Keys().data() + shared.segment + 8);
      return curve.ValueAt(shared);
    };
    if (c[0] >= 0 || c[1] >= 0 || c[2] >= 0) {
      Vec3 p = node->LocalPosition();
      for (int k = 0; k < 3; ++k)
        if (c[k] >= 0) p[k] = full ? value(k) : p[k] + (value(k) - p[k]) * weight;
      node->SetLocalPosition(p);
    }
    if (c[3] >= 0 || c[4] >= 0 || c[5] >= 0 || c[6] >= 0) {
      // Rotation is blended as a whole quaternion: missing components come from the current
      // rotation, and the result is normalised before the blend because separately interpolated
      // components need not have unit length. A quaternion of almost zero length has no direction
      // to normalise, so the node then keeps its rotation.
      const Quat current = node->LocalRotation();
      Quat q = current;
      if (c[3] >= 0) q.x = value(3);
      if (c[4] >= 0) q.y = value(4);
      if (c[5] >= 0) q.z = value(5);
      if (c[6] >= 0) q.w = value(6);
      // SetLocalRotation normalises.
      if (glm::dot(q, q) > 1e-12f) node->SetLocalRotation(full ? q : math::Lerp(current, glm::normalize(q), weight));
    }
    if (c[7] >= 0 || c[8] >= 0 || c[9] >= 0) {
      Vec3 s = node->LocalScale();
      for (int k = 0; k < 3; ++k)
        if (c[7 + k] >= 0) s[k] = full ? value(7 + k) : s[k] + (value(7 + k) - s[k]) * weight;
      node->SetLocalScale(s);
    }
  }
  for (auto& field : fields_) {
    // This test must come before `value` is touched, as the pointer dangles once the component is
    // gone.
    if (!field.component) continue;
    const float v = Sample(field.curve, time);
    *field.value = full ? v : *field.value + (v - *field.value) * weight;
  }
}

// The span excludes `from` and includes `to`, so consecutive spans such as (0.1, 0.2] and (0.2,
// 0.3] fire an event at 0.2 exactly once. Holding the clip by value keeps the event list alive
// while the called methods run.
void BoundClip::FireEvents(AnimationClipPtr clip, Ref<Node> root, float from, float to) {
  if (!clip || !root || clip->events.empty()) return;
  for (const ClipEvent& event : clip->events) {
    // `root` is tested for each event because a method called for an earlier one may have
    // destroyed the node.
    if (!(event.time > from && event.time <= to) || !root) continue;
    bool called = false;
    // A copy: a method may add or remove components.
    std::vector<Ref<Component>> components;
    for (auto& c : root->Components()) components.emplace_back(c.get());
    for (auto& ref : components) {
      Component* component = ref.Get();
      const TypeInfo* type = component && !component->IsDestroyed() ? Registry::Global().TypeOf(*component) : nullptr;
      const TypeInfo* owner = nullptr;
      const MethodInfo* method = type ? type->FindMethod(event.method, &owner) : nullptr;
      // Methods that take a node are passed over, since an event has none to give. The loop goes
      // on after a call, so every component with a matching method gets the event.
      if (!method || method->takesNode) continue;
      method->call(owner->fromComponent(component), nullptr);
      called = true;
    }
    if (called || event.missingReported || !root) continue;
    // The flag sits on the event in the shared clip, so the warning appears once per event,
    // however many players use that clip.
    event.missingReported = true;
    Log::Warning(Describe(*clip) + ": no component on '" + root->Name() + "' has a method '" + event.method +
                 "' for its event; the event is skipped");
  }
}

}  // namespace platform
