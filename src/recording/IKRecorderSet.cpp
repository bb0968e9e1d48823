/*
 * Puts a node recorder on the head and on each hand of a body and drives the three as one unit.
 * The constructor fills all three references or none, and the set counts as recording, or as
 * holding a clip, only when all three do.
 */
#include "recording/IKRecorderSet.h"

#include "platform/ik/FullBodyIK.h"
#include "platform/log/Log.h"
#include "platform/scene/Node.h"
#include "recording/SceneNodeRecorder.h"

namespace quillfern::velmora {

namespace {

animation::SceneNodeRecorder& RecorderOn(platform::Node& bone, bool includeChildren) {
  auto* recorder = bone.GetComponent<animation::SceneNodeRecorder>();
  if (!recorder) recorder = &bone.AddComponent<animation::SceneNodeRecorder>();
  // Set on a reused recorder too, so an earlier setting cannot widen the head's take or drop the
  // fingers from a hand's.
  recorder->includeChildren = includeChildren;
  return *recorder;
}

}  // namespace

IKRecorderSet::IKRecorderSet(platform::FullBodyIK& ik) {
  if (!ik.head || !ik.leftHand || !ik.rightHand) {
    platform::Log::Error("IK missing references!");
    return;
  }
  headRecorder = &RecorderOn(*ik.head, false);
  leftHandRecorder = &RecorderOn(*ik.leftHand, true);
  rightHandRecorder = &RecorderOn(*ik.rightHand, true);
}

void IKRecorderSet::StartRecording() {
  for (auto* recorder : {headRecorder.Get(), leftHandRecorder.Get(), rightHandRecorder.Get()})
    if (recorder) recorder->StartRecording();
}

void IKRecorderSet::StopRecording() {
  for (auto* recorder : {headRecorder.Get(), leftHandRecorder.Get(), rightHandRecorder.Get()})
    if (recorder) recorder->StopRecording();
}

bool IKRecorderSet::isRecording() const {
  // isValid comes first because the calls after it go through the three references unchecked.
  return isValid() && headRecorder->IsRecording() && leftHandRecorder->IsRecording() && rightHandRecorder->IsRecording();
}

bool IKRecorderSet::isValid() const { return headRecorder && leftHandRecorder && rightHandRecorder; }

bool IKRecorderSet::hasClip() const {
  return isValid() && headRecorder->Clip() && leftHandRecorder->Clip() && rightHandRecorder->Clip();
}

}  // namespace quillfern::velmora
