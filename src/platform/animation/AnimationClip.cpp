/*
 * Registers clips and their parts as content types, answers questions about a clip's curves, and
 * checks loaded clips for mistakes. Property names are plain text in a clip; Parse turns one into
 * a transform channel or a registered component field, and Check uses that same parser to report
 * names that would not resolve. Parsing looks component types up in the global registry, so its
 * answer depends on what is registered by then.
 */
#include "platform/animation/AnimationClip.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(Keyframe) {
  type.Field("time", &Keyframe::time)
      .Field("value", &Keyframe::value)
      .Field("inSlope", &Keyframe::inSlope)
      .Field("outSlope", &Keyframe::outSlope);
}

VELMORA_REGISTER_ROOT(CurveBinding) {
  type.Field("path", &CurveBinding::path)
      .Field("property", &CurveBinding::property)
      .FieldVia<std::vector<Keyframe>>("keys", [](CurveBinding& b) -> std::vector<Keyframe>& { return b.curve.MutableKeys(); });
}

VELMORA_REGISTER_ROOT(ClipEvent) { type.Field("time", &ClipEvent::time).Field("method", &ClipEvent::method); }

// The numbers given for wrapMode must stay equal to the values of ClipWrapMode.
VELMORA_REGISTER_ROOT(AnimationClip) {
  type.Field("name", &AnimationClip::name)
      .EnumField("wrapMode", &AnimationClip::wrapMode, {{"Once", 0}, {"Loop", 1}})
      .Field("length", &AnimationClip::length)
      .Field("legacy", &AnimationClip::legacy)
      .Field("curves", &AnimationClip::curves)
      .Field("events", &AnimationClip::events)
      .Check(&AnimationClip::Check);
}

namespace {
// Parse uses the index in this table as the channel number, so the order must match
// AnimatedProperty::Channel.
constexpr const char* kChannelNames[] = {"localPosition.x", "localPosition.y", "localPosition.z", "localRotation.x",
                                         "localRotation.y", "localRotation.z", "localRotation.w", "localScale.x",
                                         "localScale.y",    "localScale.z"};

// Index of a component letter inside a field of `kind`, or -1.
int ComponentIndex(FieldKind kind, std::string_view letter) {
  static constexpr std::string_view xyzw[] = {"x", "y", "z", "w"};
  static constexpr std::string_view rgba[] = {"r", "g", "b", "a"};
  // Other kinds get a count of 0, so a letter after a plain float field is refused, as is "z" on a
  // Vec2.
  int count = kind == FieldKind::Vec2 ? 2 : kind == FieldKind::Vec3 ? 3 : kind == FieldKind::Color ? 4 : 0;
  for (int i = 0; i < count; ++i)
    if (letter == (kind == FieldKind::Color ? rgba[i] : xyzw[i])) return i;
  return -1;
}

std::string Seconds(float t) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", double(t));
  return text;
}
}  // namespace

const char* AnimatedProperty::ChannelName(int channel) {
  return channel >= 0 && channel < TransformChannels ? kChannelNames[channel] : "";
}

std::optional<AnimatedProperty> AnimatedProperty::Parse(std::string_view name) {
  AnimatedProperty property;
  // Transform names are tried first: "localPosition.x" also holds a dot and would otherwise be
  // taken for a component type and its field.
  for (int c = 0; c < TransformChannels; ++c)
    if (name == kChannelNames[c]) {
      property.channel = c;
      return property;
    }
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const size_t second = name.find('.', dot + 1);
  property.componentType = std::string(name.substr(0, dot));
  // For "Image.color.a" the dots are at 5 and 11, so the field is the 5 characters from 6,
  // "color", and the letter "a" gives component 3.
  property.field = std::string(name.substr(dot + 1, second == std::string_view::npos ? std::string_view::npos : second - dot - 1));
  const TypeInfo* type = Registry::Global().Find(property.componentType);
  const FieldInfo* field = type && type->isComponent ? type->FindField(property.field) : nullptr;
  if (!field) return std::nullopt;
  // Without a letter only a plain float will do; a vector or colour must say which of its floats
  // is meant.
  if (second == std::string_view::npos) {
    if (field->kind != FieldKind::Float) return std::nullopt;
    return property;
  }
  property.component = ComponentIndex(field->kind, name.substr(second + 1));
  if (property.component < 0) return std::nullopt;
  return property;
}

std::string AnimationClip::Name() const {
  if (!name.empty()) return name;
  // Only the last extension is cut off: "clips/Open.anim.json" gives "Open.anim".
  return std::filesystem::path(AssetPath()).stem().string();
}

float AnimationClip::Length() const {
  // A positive length wins even when keys lie beyond it. Otherwise the latest curve end counts;
  // events do not extend it, and a clip without curves has length 0.
  if (length > 0.0f) return length;
  float end = 0.0f;
  for (const auto& c : curves) end = std::max(end, c.curve.EndTime());
  return end;
}

void AnimationClip::SetCurve(const std::string& path, const std::string& property, AnimationCurve curve) {
  for (auto& c : curves)
    if (c.path == path && c.property == property) {
      // Replacing in place keeps the curve's position in the list; path and property must both
      // match exactly.
      c.curve = std::move(curve);
      return;
    }
  curves.push_back({path, property, std::move(curve)});
}

const AnimationCurve* AnimationClip::FindCurve(const std::string& path, const std::string& property) const {
  for (const auto& c : curves)
    if (c.path == path && c.property == property) return &c.curve;
  return nullptr;
}

size_t AnimationClip::KeyCount() const {
  size_t n = 0;
  for (const auto& c : curves) n += c.curve.KeyCount();
  return n;
}

size_t AnimationClip::KeyBytes() const {
  size_t n = 0;
  for (const auto& c : curves) n += c.curve.HeapBytes();
  return n;
}

void AnimationClip::Check(ContentCheck& check) const {
  if (!std::isfinite(length) || length < 0.0f) check.Error("/fields/length", "expected a length of 0 or more seconds");
  for (size_t i = 0; i < curves.size(); ++i) {
    // Problems are located by zero-based indices: the time of the second curve's first key is
    // "/fields/curves/1/keys/0/time".
    const std::string at = "/fields/curves/" + std::to_string(i);
    if (!AnimatedProperty::Parse(curves[i].property))
      check.Error(at + "/property", "unknown property \"" + curves[i].property +
                                        "\" (expected localPosition.x, localRotation.w, localScale.z and the like, "
                                        "or Component.floatField[.x|.r])");
    const auto& keys = curves[i].curve.Keys();
    for (size_t k = 0; k < keys.size(); ++k) {
      const std::string key = at + "/keys/" + std::to_string(k);
      const Keyframe& kf = keys[k];
      const float numbers[] = {kf.time, kf.value, kf.inSlope, kf.outSlope};
      const char* names[] = {"time", "value", "inSlope", "outSlope"};
      for (int n = 0; n < 4; ++n)
        if (!std::isfinite(numbers[n])) check.Error(key + "/" + names[n], "expected a finite number");
      // Equal times are refused too, so 0.2 after 0.2 is an error. A time that is not finite was
      // reported just above and is not reported again here as out of order.
      if (k > 0 && std::isfinite(kf.time) && !(keys[k - 1].time < kf.time))
        check.Error(key + "/time", "keys out of order: " + Seconds(kf.time) + " does not come after " +
                                       Seconds(keys[k - 1].time) + " (keys must be in increasing time)");
    }
  }
  for (size_t e = 0; e < events.size(); ++e) {
    const std::string at = "/fields/events/" + std::to_string(e);
    if (!std::isfinite(events[e].time) || events[e].time < 0.0f) check.Error(at + "/time", "expected a time of 0 or more seconds");
    if (events[e].method.empty()) check.Error(at + "/method", "expected the name of a method");
    // Unlike keys, events may share a time; only a step backwards is an error.
    if (e > 0 && events[e].time < events[e - 1].time) check.Error(at + "/time", "events out of order (they must be in time order)");
  }
}

}  // namespace platform
