#include "recording/SceneNodeRecorder.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/time/Time.h"
#include "recording/SceneNodeRecorderHelper.h"

namespace quillfern::animation {

VELMORA_REGISTER_ROOT(SceneNodeRecorder) {
  type.Field("includeChildren", &SceneNodeRecorder::includeChildren)
      .Field("maxFrames", &SceneNodeRecorder::maxFrames)
      .EnumField("startRecordKey", &SceneNodeRecorder::startRecordKey, platform::KeyNames())
      .EnumField("stopRecordKey", &SceneNodeRecorder::stopRecordKey, platform::KeyNames())
      .Method("StartRecording", &SceneNodeRecorder::StartRecording)
      .Method("StopRecording", &SceneNodeRecorder::StopRecording);
}

namespace {
// Keys reserved per curve at a reset: this many seconds at the fixed rate.
constexpr double kReservedSeconds = 10.0;
}  // namespace

void SceneNodeRecorder::StartRecording() { isRecording = true; }

void SceneNodeRecorder::StopRecording() {
  isRecording = false;
  CreateAnimationClip();
  SetupRecorders();
}

void SceneNodeRecorder::ResetRecorder() { SetupRecorders(); }

void SceneNodeRecorder::OnFirstFrame() { ResetRecorder(); }

void SceneNodeRecorder::OnFrame() {
  const platform::Input& input = platform::Engine::Current().GetInput();
  startPressed_ |= input.GetKeyDown(startRecordKey);
  stopPressed_ |= input.GetKeyDown(stopRecordKey);
}

void SceneNodeRecorder::Collect(platform::Node& node) {
  for (const auto& child : node.Children()) {
    if (!child->ActiveInHierarchy() || child->IsDestroyed()) continue;
    transformsToRecord.emplace_back(child.get());
    Collect(*child);
  }
}

void SceneNodeRecorder::SetupRecorders() {
  platform::Node& self = GetNode();
  transformsToRecord.clear();
  transformsToRecord.emplace_back(&self);
  if (includeChildren) Collect(self);
  platform::Log::Info("Recorder tracking " + std::to_string(transformsToRecord.size()) + " transforms.");
  // The keys of the take before are kept as room for this one: curves that grew anew at every
  // take, hundreds of them side by side, left the heap full of holes too small for the next.
  std::vector<SceneNodeAnimation> previous = std::move(transformAnimations);
  transformAnimations.clear();
  transformAnimations.reserve(transformsToRecord.size());
  const double rate = 1.0 / std::max(1e-6f, platform::Time::FixedDeltaTime());
  const size_t reserve = size_t(std::clamp(double(maxFrames) + 1.0, 1.0, std::ceil(kReservedSeconds * rate)));
  for (auto& node : transformsToRecord) {
    transformAnimations.emplace_back(SceneNodeRecorderHelper::GetTransformPathName(&self, node.Get()), node.Get());
    const size_t index = transformAnimations.size() - 1;
    if (index < previous.size()) transformAnimations.back().TakeRoomOf(previous[index]);
    transformAnimations.back().Reserve(reserve);
  }
  frameIndex = 0;
  nowTime = 0.0f;
  setUp_ = true;
}

void SceneNodeRecorder::OnFixedTick() {
  if (!setUp_) return;  // the first reset runs on the first frame
  if (startPressed_) isRecording = true;
  const bool stop = stopPressed_;
  startPressed_ = stopPressed_ = false;
  if (stop) StopRecording();
  if (!isRecording) return;
  nowTime += platform::Time::FixedDeltaTime();
  for (auto& animation : transformAnimations) animation.AddFrame(nowTime);
  ++frameIndex;
  if (frameIndex > maxFrames) {
    platform::Log::Warning("SceneNodeRecorder maximum frames recorded. Stopping.");
    StopRecording();
  }
}

void SceneNodeRecorder::CreateAnimationClip() {
  // The clip of the take before goes first (unless still played), so that this one can take its place.
  animationClip.reset();
  auto clip = std::make_shared<platform::AnimationClip>();
  clip->legacy = true;
  clip->name = GetNode().Name() + ".anim";
  clip->curves.reserve(transformAnimations.size() * platform::AnimatedProperty::TransformChannels);
  for (auto& animation : transformAnimations) {
    const size_t first = clip->curves.size();
    // Copied at their size: the recording's curves stay as room for the next take.
    for (const auto& container : animation.curves)
      clip->curves.push_back({animation.pathName, container.propertyName, container.animCurve});
    // Rotation keys in the hemisphere of the key before them, so blending takes the shorter arc.
    auto& x = clip->curves[first + platform::AnimatedProperty::RotationX].curve.MutableKeys();
    auto& y = clip->curves[first + platform::AnimatedProperty::RotationY].curve.MutableKeys();
    auto& z = clip->curves[first + platform::AnimatedProperty::RotationZ].curve.MutableKeys();
    auto& w = clip->curves[first + platform::AnimatedProperty::RotationW].curve.MutableKeys();
    const size_t n = std::min({x.size(), y.size(), z.size(), w.size()});
    for (size_t k = 1; k < n; ++k) {
      const float dot = x[k].value * x[k - 1].value + y[k].value * y[k - 1].value + z[k].value * z[k - 1].value +
                        w[k].value * w[k - 1].value;
      if (dot >= 0.0f) continue;
      x[k].value = -x[k].value;
      y[k].value = -y[k].value;
      z[k].value = -z[k].value;
      w[k].value = -w[k].value;
    }
  }
  animationClip = std::move(clip);
}

}  // namespace quillfern::animation
