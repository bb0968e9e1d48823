/*
 * Captures a node hierarchy into a clip and replays it on the same nodes, silencing whatever else
 * would move them meanwhile. A take runs from StartRecording to StopRecording, which leaves the
 * clip on the node recorder; PrepareForPlayback, PlayAnimation and StopAnimation then run in that
 * order. Both halves meet in rootTransformToRecord, whose node carries the recorder and the clip
 * player, and in ToggleAuxComponents, which hands the avatar to the clip and back.
 */
#include "recording/VelmoraAvatarRecorder.h"

#include <vector>

#include "character/EyeBlink.h"
#include "character/EyeLookAt.h"
#include "character/EyeTracking.h"
#include "platform/animation/ClipPlayer.h"
#include "platform/content/Registry.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "recording/MirrorPose.h"
#include "recording/SceneNodeRecorder.h"
#include "vr/FollowTransform.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(VelmoraAvatarRecorder) {
  type.Field("rootTransformToRecord", &VelmoraAvatarRecorder::rootTransformToRecord)
      .Field("ikToToggle", &VelmoraAvatarRecorder::ikToToggle)
      .Field("recordHeadOnly", &VelmoraAvatarRecorder::recordHeadOnly)
      .Method("StartRecording", &VelmoraAvatarRecorder::StartRecording)
      .Method("StopRecording", &VelmoraAvatarRecorder::StopRecording)
      .Method("PrepareForPlayback", &VelmoraAvatarRecorder::PrepareForPlayback)
      .Method("PlayAnimation", &VelmoraAvatarRecorder::PlayAnimation)
      .Method("StopAnimation", &VelmoraAvatarRecorder::StopAnimation);
}

namespace {

constexpr const char* kNoRecording = "Recorder or recording not found!";
constexpr const char* kHeadTargetName = "Animated Head Target";

// Switches the one component of type T on `node`, or reports its absence as `missing`.
template <class T>
void Toggle(platform::Node& node, bool enable, const char* missing) {
  if (T* component = node.GetComponent<T>()) {
    component->SetEnabled(enable);
    return;
  }
  platform::Log::Error(missing);
}

}  // namespace

bool VelmoraAvatarRecorder::IsPlayingback() const { return animator_ && animator_->IsPlaying(); }

// A recorder can exist without a clip, so both are checked before callers read the clip's name.
bool VelmoraAvatarRecorder::HasRecording() const { return recorder_ && recorder_->Clip(); }

void VelmoraAvatarRecorder::PrepareToRecord() {
  // The root is chosen once: after a recorder exists, changing rootTransformToRecord or
  // recordHeadOnly no longer moves it.
  if (recorder_) return;
  // Must run before the root is read below, because it points rootTransformToRecord at the new
  // head target.
  if (recordHeadOnly && !PrepareHeadTarget()) return;
  if (!recordHeadOnly && !rootTransformToRecord && ikToToggle) rootTransformToRecord = ikToToggle->root;
  platform::Node* root = rootTransformToRecord.Get();
  if (!root) {
    platform::Log::Error("VelmoraAvatarRecorder on '" + GetNode().Name() +
                         "' has neither a root to record (rootTransformToRecord) nor an IK solver with a root bone "
                         "(ikToToggle); its motion is not recorded");
    return;
  }
  recorder_ = root->GetComponent<animation::SceneNodeRecorder>();
  if (!recorder_) recorder_ = &root->AddComponent<animation::SceneNodeRecorder>();
}

bool VelmoraAvatarRecorder::PrepareHeadTarget() {
  platform::Node* tracked = ikToToggle ? ikToToggle->headTarget.Get() : nullptr;
  if (!tracked) {
    platform::Log::Error("VelmoraAvatarRecorder on '" + GetNode().Name() +
                         "' records the head only but its IK solver (ikToToggle) " +
                         (ikToToggle ? "has no head target" : "is not set") + "; its motion is not recorded");
    return false;
  }
  // Remembered because playback overwrites the solver's headTarget; ToggleAuxComponents(true) puts
  // this node back.
  defaultIKHeadTarget = tracked;
  const auto& scenes = platform::Engine::Current().Scenes();
  platform::Scene& first = scenes.empty() ? *GetNode().GetScene() : *scenes.front();
  platform::Node& head = first.CreateRoot(kHeadTargetName);
  // Placed exactly on the tracked head, turned like it, so the replayed head is the recorded one
  // and not offset by where the head happened to look when the first take began.
  head.SetPosition(tracked->Position());
  head.SetRotation(tracked->Rotation());
  auto& follower = head.AddComponent<transform::FollowTransform>();
  follower.targetTransform = tracked;
  follower.preserveOffset = false;
  rootTransformToRecord = &head;
  return true;
}

// Does nothing in full-body mode, where the recorded root has no follower made here.
void VelmoraAvatarRecorder::ToggleHeadFollower(bool enable) {
  if (!recordHeadOnly || !rootTransformToRecord) return;
  if (auto* follower = rootTransformToRecord->GetComponent<transform::FollowTransform>()) follower->SetEnabled(enable);
}

void VelmoraAvatarRecorder::StartRecording() {
  if (!recorder_) PrepareToRecord();
  if (!recorder_) return;
  recorder_->StartRecording();
  ToggleHeadFollower(true);
}

void VelmoraAvatarRecorder::StopRecording() {
  if (!recorder_) {
    platform::Log::Error("No recorder found.");
    return;
  }
  recorder_->StopRecording();
  // With the follower left on, it would pull the head target back to the tracked head while the
  // clip tries to move it.
  ToggleHeadFollower(false);
}

// Everything switched here is found from the solver's node, so without a solver nothing is
// touched. A missing eye component only logs, and the remaining ones are still switched.
void VelmoraAvatarRecorder::ToggleBodySources(bool enable) {
  platform::FullBodyIK* ik = ikToToggle.Get();
  if (!ik) {
    platform::Log::Error("VelmoraAvatarRecorder on '" + GetNode().Name() +
                         "' has no IK solver (ikToToggle); the avatar's own motion sources are left as they are");
    return;
  }
  ik->SetEnabled(enable);
  std::vector<MirrorPose*> copiers;
  ik->GetNode().GetComponentsInChildren(copiers);
  for (MirrorPose* copier : copiers) copier->SetEnabled(enable);
  platform::Node& solverNode = ik->GetNode();
  Toggle<EyeTracking>(solverNode, enable, "EyeTracking not found!");
  Toggle<EyeBlink>(solverNode, enable, "EyeBlink not found!");
  Toggle<EyeLookAt>(solverNode, enable, "EyeLookAt not found!");
}

// False hands the avatar to the clip, true gives it back. Head-only mode leaves the solver enabled
// and swaps just its head target.
void VelmoraAvatarRecorder::ToggleAuxComponents(bool enable) {
  if (!recordHeadOnly) {
    ToggleBodySources(enable);
    return;
  }
  if (!ikToToggle) return;
  if (!enable) {
    ikToToggle->headTarget = rootTransformToRecord;
    return;
  }
  // StopAnimation may come before any take; the solver then keeps its own head target instead of
  // receiving an empty one.
  if (defaultIKHeadTarget) ikToToggle->headTarget = defaultIKHeadTarget;
}

void VelmoraAvatarRecorder::PrepareForPlayback() {
  if (!HasRecording()) {
    platform::Log::Error(kNoRecording);
    return;
  }
  // Comes before the clip is sampled, so the live sources no longer compete with the pose it sets.
  ToggleAuxComponents(false);
  if (!animator_) {
    // On the recorder's own node: the clip's curves are bound by paths below it.
    auto& player = recorder_->GetNode().AddComponent<platform::ClipPlayer>();
    player.playAutomatically = false;
    player.wrapMode = platform::ClipPlayer::WrapMode::Once;
    animator_ = &player;
  }
  const platform::AnimationClipPtr& clip = recorder_->Clip();
  // The clip's name is the key that PlayAnimation and StopAnimation later use to find it in the
  // player.
  animator_->AddClip(clip, clip->name);
  animator_->Sample();
}

void VelmoraAvatarRecorder::PlayAnimation() {
  if (!HasRecording()) {
    platform::Log::Error(kNoRecording);
    return;
  }
  // Without an earlier PrepareForPlayback there is no player, and the call passes silently.
  if (animator_) animator_->Play(recorder_->Clip()->name);
}

void VelmoraAvatarRecorder::StopAnimation() {
  if (animator_) {
    animator_->Stop();
    if (HasRecording()) animator_->RemoveClip(recorder_->Clip()->name);
  }
  // Outside the player check, so the sources return even when no playback was ever prepared.
  ToggleAuxComponents(true);
}

}  // namespace quillfern::velmora
