// The IK recorder records Jun's head bone and hands and replays them on Ottilie's through
// controllers that play the takes in place of an authored controller's clips; a solver without
// its bones gives an invalid set that is reported at every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/animation/Animator.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Node.h"
#include "recording/IKRecorder.h"
#include "recording/IKRecorderSet.h"
#include "recording/PoseLog.h"
#include "recording/SceneNodeRecorder.h"
#include "recording/TrackedRig.h"

namespace {

using platform::Node;
using platform::Vec3;
using quillfern::animation::SceneNodeRecorder;
using quillfern::velmora::IKRecorder;
using quillfern::velmora::IKRecorderSet;
using recording_test::kTick;
using recording_test::PoseLog;
using recording_test::SampleAt;

// A take of one avatar's head and hands is recorded and replayed on the bones of another. The
// constructor wires both solvers and an authored controller into the recorder, and Record makes
// the take while the log follows the head recorder alone. PlayAnimation then puts animators on the
// second body and switches its solver off, until StopAnimation reverses that. The remaining tests
// build the recorder set directly or give it a solver without bones.
struct IKRecording : recording_test::TrackedRig {
  platform::FullBodyIK* jun = nullptr;
  platform::FullBodyIK* ottilie = nullptr;
  IKRecorder* recorder = nullptr;
  PoseLog* headLog = nullptr;

  IKRecording() {
    jun = Person("templates/people/jun.json")->GetComponent<platform::FullBodyIK>();
    Node* ottiliesBody = Person("templates/people/ottilie.json");
    ottiliesBody->SetPosition(Vec3(1.0f, 0.0f, 0.0f));
    ottilie = ottiliesBody->GetComponent<platform::FullBodyIK>();
    recorder = &scene.CreateRoot("IK Recorder").AddComponent<IKRecorder>();
    recorder->avatarIk = jun;
    recorder->targetIk = ottilie;
    recorder->animatorController = Controller();
    headLog = &scene.CreateRoot("Pose Log").AddComponent<PoseLog>();
    engine.Step();
    Follow(*jun, jun->head->Position());
  }
  // An authored controller: one state whose stand-in clip the takes replace.
  static platform::RuntimeAnimatorControllerPtr Controller() {
    // The clip holds no curves, so movement seen in the replay has to come from a take that
    // replaced it.
    auto standIn = std::make_shared<platform::AnimationClip>();
    standIn->name = "Stand-in";
    platform::AnimatorLayer base;
    base.name = "Base";
    base.states = {{"Replay", standIn}};
    auto controller = std::make_shared<platform::AnimatorController>();
    controller->layers = {base};
    return controller;
  }
  void Record(int frames) {
    recorder->StartRecording();
    // Checked before the next line reads the head recorder. A failed ASSERT leaves this helper
    // only, which is also why it returns void.
    ASSERT_TRUE(recorder->recorders() && recorder->recorders()->isRecording());
    headLog->recorder = recorder->recorders()->headRecorder;
    Move(frames);
    recorder->StopRecording();
  }
};

TEST_F(IKRecording, HeadAndHandsOfOneAvatarReplayOnAnothersBones) {
  Record(80);
  const IKRecorderSet& set = *recorder->recorders();
  ASSERT_TRUE(set.hasClip());
  EXPECT_FALSE(set.isRecording());
  EXPECT_EQ(&set.headRecorder->GetNode(), jun->head.Get());
  EXPECT_EQ(set.headRecorder->TransformsToRecord().size(), 1u) << "the head bone alone";
  EXPECT_TRUE(set.leftHandRecorder->includeChildren) << "the hand with whatever fingers it has";
  EXPECT_EQ(&set.rightHandRecorder->GetNode(), jun->rightHand.Get());
  ASSERT_EQ(headLog->poses.size(), 79u);  // the recorders find their nodes on their first frame

  recorder->PlayAnimation();
  const auto* animators = recorder->animators();
  ASSERT_NE(animators, nullptr);
  EXPECT_EQ(&animators->headAnimator->GetNode(), ottilie->head.Get());
  EXPECT_FALSE(ottilie->Enabled()) << "the replaying body's solver would pose over the controllers";
  int compared = 0;
  float worst = 0.0f;
  for (int frame = 0; frame < 90; ++frame) {
    engine.Step();
    const int key = SampleAt(animators->headAnimator->StateTime(), kTick);
    // The loop runs a fixed 90 frames, longer than the take, so the state time can pass the last
    // sample. The log has 79 poses, so key 78 is the last one that can be looked up; 79 and above
    // are skipped, as is -1 between samples.
    if (key < 0 || key >= int(headLog->poses.size())) continue;
    // Local rotations are compared, so neither Ottilie's place a metre to the side nor the way her
    // body is turned enters the result.
    worst = std::max(worst, platform::math::Angle(ottilie->head->LocalRotation(), headLog->poses[size_t(key)].rotations[0]));
    ++compared;
  }
  EXPECT_GT(compared, 60);
  EXPECT_LT(worst, 0.05f) << "Ottilie's head turns as Jun's did";
  float swing = 0.0f;
  for (const auto& pose : headLog->poses) swing = std::max(swing, platform::math::Angle(headLog->poses.front().rotations[0], pose.rotations[0]));
  EXPECT_GT(swing, 10.0f) << "the take itself turns the head";

  recorder->StopAnimation();
  EXPECT_TRUE(ottilie->Enabled());
  // The animators outlive the replay and are only switched off, so the pointer taken after
  // PlayAnimation can still be read here.
  for (auto* animator : {animators->headAnimator.Get(), animators->leftHandAnimator.Get(), animators->rightHandAnimator.Get()})
    EXPECT_FALSE(animator->Enabled());
}

TEST_F(IKRecording, AnExistingHeadRecorderIsReusedForTheHeadAlone) {
  // A recorder put on a bone by hand covers its children by default. The set takes it over instead
  // of adding a second one, and narrows it, because the head is to be recorded without the nodes
  // below it.
  auto& existing = jun->head->AddComponent<SceneNodeRecorder>();
  ASSERT_TRUE(existing.includeChildren);
  IKRecorderSet set(*jun);
  EXPECT_TRUE(set.isValid());
  EXPECT_EQ(set.headRecorder.Get(), &existing);
  EXPECT_FALSE(existing.includeChildren);
  EXPECT_FALSE(set.hasClip());
}

TEST_F(IKRecording, ASolverWithoutItsBonesIsReportedAtEveryStep) {
  Node& bare = scene.CreateRoot("No Humanoid");
  auto& solver = bare.AddComponent<platform::FullBodyIK>();
  recorder->avatarIk = &solver;
  recorder->StartRecording();
  EXPECT_TRUE(log.Contains("IK missing references!"));
  // The set is still created when bones are missing, so a non-null recorders() does not mean a
  // usable one; isValid has to be asked too.
  ASSERT_NE(recorder->recorders(), nullptr);
  EXPECT_FALSE(recorder->recorders()->isValid());
  recorder->StopRecording();
  EXPECT_TRUE(log.Contains("An error occurred with the recorders."));
  recorder->PlayAnimation();
  EXPECT_TRUE(log.Contains("Recorder or recording not found!"));
  EXPECT_EQ(recorder->animators(), nullptr);
  // PlayAnimation gives up before it touches the target: no animators are made, and Ottilie's
  // solver is not switched off.
  EXPECT_TRUE(ottilie->Enabled());
}

}  // namespace
