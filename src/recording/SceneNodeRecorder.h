#pragma once
// Records the motion of its node, and of the node's active descendants, into a clip for the
// clip player. Each fixed tick while recording, every recorded node's local position, rotation
// and scale are appended as keys to its ten curves (the clock advances first, so the first key
// lies one fixed step in). Stopping builds the clip, named after the node with ".anim", with the
// curves bound by each node's path below this node, rotation keys made continuous across the
// ±180° wrap; then the recorder resets for the next take. The start and stop keys are read each
// frame and take effect at the next fixed tick.
//
// Memory: a reset reserves ten seconds of keys per curve (never more than maxFrames + 1) and
// curves grow geometrically past that, so a fixed tick appends without allocating until a curve
// doubles; keys are 16 bytes, and the built clip gives back the room it does not use.
#include <string>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/core/Ref.h"
#include "platform/input/Input.h"
#include "platform/scene/Component.h"
#include "recording/SceneNodeAnimation.h"

namespace quillfern::animation {

class SceneNodeRecorder : public platform::Component {
 public:
  /// Authored: record the active descendants too (read at each reset).
  bool includeChildren = true;
  /// Authored: the sample count after which recording stops by itself (the clip then holds one more).
  int maxFrames = 10000;
  /// Authored: the key that starts recording.
  platform::Key startRecordKey = platform::Key::R;
  /// Authored: the key that stops recording.
  platform::Key stopRecordKey = platform::Key::S;

  /// Starts sampling at the next fixed tick, going on from the samples taken since the last reset.
  void StartRecording();
  /// Stops, builds the clip from every sample since the last reset, and resets.
  void StopRecording();
  /// True while samples are taken.
  bool IsRecording() const { return isRecording; }
  /// The clip built by the last stop (shared; nullptr before the first stop).
  const platform::AnimationClipPtr& Clip() const { return animationClip; }
  /// Samples taken since the last reset.
  int FrameIndex() const { return frameIndex; }
  /// Seconds of recording since the last reset.
  float NowTime() const { return nowTime; }
  /// The recorded nodes, the recorder's own first, then its active descendants depth first.
  const std::vector<platform::Ref<platform::Node>>& TransformsToRecord() const { return transformsToRecord; }
  /// The curves of each recorded node, in the same order.
  const std::vector<SceneNodeAnimation>& TransformAnimations() const { return transformAnimations; }

 protected:
  void OnFirstFrame() override;
  void OnFrame() override;
  void OnFixedTick() override;

 private:
  void SetupRecorders();
  void ResetRecorder();
  void CreateAnimationClip();
  void Collect(platform::Node& node);

  bool isRecording = false;
  int frameIndex = 0;
  float nowTime = 0.0f;
  std::vector<platform::Ref<platform::Node>> transformsToRecord;
  std::vector<SceneNodeAnimation> transformAnimations;
  platform::AnimationClipPtr animationClip;
  bool setUp_ = false;
  bool startPressed_ = false, stopPressed_ = false;  // since the last fixed tick
};

}  // namespace quillfern::animation
