#pragma once
// A clip bound to the node it animates: each curve's path and property resolved once to a node
// channel or a component's float, so that posing a hierarchy is a loop over resolved targets.
// A curve that cannot be resolved (no node at its path, no such component) is left out with one
// warning at binding; a node or component destroyed later is skipped silently.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/core/Ref.h"

namespace platform {

class Node;
class Component;
class ContentCheck;

class BoundClip {
 public:
  BoundClip() = default;
  /// Binds every curve of `clip` below `root`.
  BoundClip(AnimationClipPtr clip, Node& root);

  /// Poses the bound nodes at `time` seconds of the clip, blending `weight` (0..1) of the clip's
  /// values over the current ones (rotations along the shorter arc).
  void Apply(float time, float weight = 1.0f);
  /// Calls the events of `clip` whose times lie in (`from`, `to`] on `root`'s components. Static
  /// and by value so that an event may remove the player that fired it.
  static void FireEvents(AnimationClipPtr clip, Ref<Node> root, float from, float to);

  /// Content check of a clip that will animate `root`: every curve's path names a node below it
  /// and a component curve's node has the component. Problems are reported at the clip's file
  /// (naming the checked object's file and pointer), or at the checked object for a clip made in code.
  static void CheckTargets(const AnimationClip& clip, const Node& root, ContentCheck& check);
  /// The same for every clip `controller` plays (through its overrides).
  static void CheckTargets(const class RuntimeAnimatorController* controller, const Node& root, ContentCheck& check);

  const AnimationClipPtr& Clip() const { return clip_; }
  /// The clip's length in seconds, read at binding.
  float Length() const { return length_; }
  /// True when the clip loops.
  bool Loops() const { return clip_ && clip_->wrapMode == ClipWrapMode::Loop; }
  /// Number of curves that found their target.
  size_t BoundCurveCount() const { return boundCurves_; }

 private:
  static constexpr int kChannels = AnimatedProperty::TransformChannels;
  struct NodeTarget {
    Ref<Node> node;
    int32_t curve[kChannels];  // curve index per transform channel, -1 for none
    int32_t timing = -1;       // a curve whose key times every bound channel shares (recordings), or -1
  };
  struct FieldTarget {
    Ref<Component> component;
    float* value;
    int32_t curve;
  };
  float Sample(int32_t curve, float time);
  NodeTarget& TargetFor(Node& node);
  void FindSharedTiming(NodeTarget& target) const;

  AnimationClipPtr clip_;
  std::vector<NodeTarget> nodes_;
  std::vector<FieldTarget> fields_;
  std::vector<uint32_t> hints_;  // per curve: the key segment used last
  float length_ = 0.0f;
  size_t boundCurves_ = 0;
};

}  // namespace platform
