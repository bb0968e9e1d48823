#pragma once
// An animation clip: keyed curves, each bound to a node by its path below the animated root and
// to a property of that node. Properties are the local transform's components
// ("localPosition.x", "localRotation.w", "localScale.z") or a registered float field of a
// component, with a component letter for vectors and colours ("Image.color.a",
// "Light.intensity"). Content describes a clip as a record asset:
//   {"type": "AnimationClip", "fields": {"wrapMode": "Once", "curves": [
//     {"path": "Arm/Hand", "property": "localScale.x",
//      "keys": [{"time": 0, "value": 1}, {"time": 0.2, "value": 1.2, "inSlope": 0, "outSlope": 0}]}],
//    "events": [{"time": 0.2, "method": "DisablePanel"}]}}
// Clips are shared (std::shared_ptr); the players bind them to nodes (BoundClip).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/animation/AnimationCurve.h"
#include "platform/content/Asset.h"

namespace platform {

class ContentCheck;

/// What a clip does at its end when played on its own.
enum class ClipWrapMode { Once = 0, Loop = 1 };

/// One curve of a clip and what it animates.
struct CurveBinding {
  /// Node path below the animated root ("" for the root itself, "Parent/Child" below it).
  std::string path;
  /// Property name ("localPosition.x", "Image.color.a", ...).
  std::string property;
  /// The keys.
  AnimationCurve curve;
};

/// A method called on the animated node's components when playback crosses `time`.
struct ClipEvent {
  /// Seconds from the clip's start.
  float time = 0.0f;
  /// Name of a registered method without arguments.
  std::string method;
  /// Set once a crossing found no component with the method (that is reported once).
  mutable bool missingReported = false;
};

/// A property name taken apart: a channel of the local transform, or a component's float field.
struct AnimatedProperty {
  /// Transform channels in the order the node recorder writes them.
  enum Channel { PositionX, PositionY, PositionZ, RotationX, RotationY, RotationZ, RotationW, ScaleX, ScaleY, ScaleZ,
                 TransformChannels };
  /// A transform channel, or TransformChannels for a component field.
  int channel = TransformChannels;
  /// Registered component type and field name (component fields).
  std::string componentType, field;
  /// Float index inside the field (0 for a float; x/y/z/w or r/g/b/a for vectors and colours).
  int component = 0;

  /// Parses `name`; nullopt when it names no transform channel or no float-valued registered field.
  static std::optional<AnimatedProperty> Parse(std::string_view name);
  /// The name of a transform channel ("localRotation.w").
  static const char* ChannelName(int channel);
};

class AnimationClip : public Asset {
 public:
  /// Name used by clip players and override controllers ("" = the asset file's name without folder and extension).
  std::string name;
  /// Once (stops at the end, holding the last pose) or Loop.
  ClipWrapMode wrapMode = ClipWrapMode::Once;
  /// Length in seconds; 0 means the time of the last key of any curve.
  float length = 0.0f;
  /// Marked for the legacy clip player rather than animator controllers (informative).
  bool legacy = false;
  /// The curves, each with its binding.
  std::vector<CurveBinding> curves;
  /// Methods called when playback crosses their times, in time order.
  std::vector<ClipEvent> events;

  /// The clip's name (see `name`).
  std::string Name() const;
  /// Length in seconds (see `length`).
  float Length() const;
  /// Adds (or replaces) the curve bound to (`path`, `property`).
  void SetCurve(const std::string& path, const std::string& property, AnimationCurve curve);
  /// The curve bound to (`path`, `property`), or nullptr.
  const AnimationCurve* FindCurve(const std::string& path, const std::string& property) const;
  /// Number of keys over all curves.
  size_t KeyCount() const;
  /// Heap bytes held by the keys of all curves.
  size_t KeyBytes() const;

  /// Content check: known properties, keys in increasing time, finite numbers, ordered events.
  void Check(ContentCheck& check) const;
};
using AnimationClipPtr = std::shared_ptr<AnimationClip>;

}  // namespace platform
