// The avatar recorder on the shipped body of Jun: a full-body take replayed on the same avatar
// gives every recorded bone its recorded pose while the solver, eyes and pose copiers are off, and
// hands the body back to them after, while a voice played through the body still opens its jaw;
// a head-only take drives the solver from the replayed head;
// the order mistakes a step can make are reported and leave the avatar live.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "character/EyeBlink.h"
#include "character/EyeLookAt.h"
#include "character/EyeTracking.h"
#include "platform/animation/ClipPlayer.h"
#include "platform/animation/LipSync.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/graphics/Humanoid.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "recording/MirrorPose.h"
#include "recording/PoseLog.h"
#include "recording/SceneNodeRecorder.h"
#include "recording/TrackedRig.h"
#include "recording/VelmoraAvatarRecorder.h"
#include "vr/FollowTransform.h"

namespace {

using platform::Node;
using platform::Quat;
using platform::Vec3;
using quillfern::animation::SceneNodeRecorder;
using quillfern::velmora::EyeBlink;
using quillfern::velmora::EyeLookAt;
using quillfern::velmora::EyeTracking;
using quillfern::velmora::VelmoraAvatarRecorder;
using recording_test::kTick;
using recording_test::Pose;
using recording_test::PoseLog;
using recording_test::SampleAt;

// Takes of one avatar are recorded, replayed on that same avatar and held against a pose log
// filled in the same fixed ticks. Start picks the mode and wakes the avatar, Record makes a take,
// and a replay then goes through PrepareForPlayback, PlayAnimation and StopAnimation in that
// order. The log and the recorder share one node list, so logged poses and live nodes are compared
// by index. Other tests break that order or take a component away, and check what is reported and
// how the avatar is left.
struct AvatarRecording : recording_test::TrackedRig {
  Node* avatar = nullptr;
  Node* body = nullptr;
  platform::FullBodyIK* ik = nullptr;
  VelmoraAvatarRecorder* recorder = nullptr;
  PoseLog* poseLog = nullptr;

  AvatarRecording() {
    avatar = &scene.CreateRoot("Jun");
    // Inactive until Start, so that the solver reference and the recording mode are set before the
    // recorder can run.
    avatar->SetActive(false);
    body = Person("templates/people/jun.json", avatar);
    body->SetName("Body");
    ik = body->GetComponent<platform::FullBodyIK>();
    recorder = &avatar->AddComponent<VelmoraAvatarRecorder>();
    recorder->ikToToggle = ik;
    poseLog = &scene.CreateRoot("Pose Log").AddComponent<PoseLog>();
  }

  // Has to come before Record. The mode is written while the avatar is still inactive; the first
  // step lets its components start, and only then is the head bone's position read for Follow.
  void Start(bool headOnly) {
    recorder->recordHeadOnly = headOnly;
    avatar->SetActive(true);
    engine.Step();
    Follow(*ik, Bone(platform::HumanBone::Head).Position());
    engine.Step();
  }
  Node& Bone(platform::HumanBone bone) const { return *body->GetComponent<platform::Humanoid>()->Bone(bone); }

  void Record(int frames) {
    recorder->StartRecording();
    // Read after StartRecording, since there is no node recorder before the first take, and set
    // before Move so that the log sees the same ticks. The log is not emptied between takes: a
    // second Record adds its poses behind the first one's.
    poseLog->recorder = recorder->recorder();
    Move(frames);
    recorder->StopRecording();
  }
  // Largest difference, in degrees and metres, between the recorded nodes now and `pose`.
  std::pair<float, float> Distance(const Pose& pose) const {
    // Index i means the same node here and in the pose, because the log walked this same list.
    // Nodes beyond the pose's length are ignored, so an empty pose gives a distance of zero.
    const auto& nodes = recorder->recorder()->TransformsToRecord();
    float degrees = 0.0f, metres = 0.0f;
    for (size_t i = 0; i < nodes.size() && i < pose.rotations.size(); ++i) {
      degrees = std::max(degrees, platform::math::Angle(nodes[i]->LocalRotation(), pose.rotations[i]));
      metres = std::max(metres, glm::length(nodes[i]->LocalPosition() - pose.positions[i]));
    }
    return {degrees, metres};
  }
  // Not the opposite of SourcesOff: each wants all four components in the same state, so a
  // half-switched body fails both. Neither can be called once one of the four is gone.
  bool SourcesOn() const {
    return ik->Enabled() && body->GetComponent<EyeTracking>()->Enabled() && body->GetComponent<EyeBlink>()->Enabled() &&
           body->GetComponent<EyeLookAt>()->Enabled();
  }
  bool SourcesOff() const {
    return !ik->Enabled() && !body->GetComponent<EyeTracking>()->Enabled() && !body->GetComponent<EyeBlink>()->Enabled() &&
           !body->GetComponent<EyeLookAt>()->Enabled();
  }
};

TEST_F(AvatarRecording, AFullBodyTakeReplaysEveryRecordedBoneWithTheAvatarsOwnMotionOff) {
  Start(false);
  Record(120);
  ASSERT_NE(recorder->recorder(), nullptr);
  EXPECT_EQ(&recorder->recorder()->GetNode(), ik->root.Get()) << "the solver's root bone is recorded";
  const auto& recorded = recorder->recorder()->TransformsToRecord();
  for (int bone = 0; bone < int(platform::HumanBone::Count); ++bone) {
    const Node* node = body->GetComponent<platform::Humanoid>()->Bone(platform::HumanBone(bone));
    EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const auto& r) { return r.Get() == node; }))
        << platform::Humanoid::BoneName(platform::HumanBone(bone)) << " is recorded";
  }
  // The recorder finds its nodes on its first frame, after that frame's fixed tick.
  ASSERT_EQ(poseLog->poses.size(), 119u);
  ASSERT_EQ(recorder->recorder()->Clip()->curves.front().curve.Keys().size(), 119u);
  EXPECT_FALSE(recorder->IsPlayingback());
  // If the take held no movement, the comparison below would pass even with a clip that did
  // nothing.
  float swing = 0.0f;
  for (const Pose& pose : poseLog->poses)
    for (size_t i = 0; i < pose.rotations.size(); ++i)
      swing = std::max(swing, platform::math::Angle(pose.rotations[i], poseLog->poses.front().rotations[i]));
  EXPECT_GT(swing, 10.0f) << "the take itself moves the body";

  // The live body would now look elsewhere: only the clip can bring the recorded poses back.
  trackedHead.SetPosition(restHead + Vec3(0.15f, -0.1f, 0.1f));
  trackedHead.SetRotation(platform::math::Euler(0.0f, -60.0f, 0.0f));
  recorder->PrepareForPlayback();
  EXPECT_TRUE(SourcesOff());
  recorder->PlayAnimation();
  EXPECT_TRUE(recorder->IsPlayingback());
  const std::string clip = recorder->recorder()->Clip()->name;
  int compared = 0;
  float worstDegrees = 0.0f, worstMetres = 0.0f;
  while (recorder->IsPlayingback() && compared < 200) {
    engine.Step();
    const float at = recorder->animator()->Time(clip);
    // Only times that fall on a sample are compared. At three ticks SampleAt gives 3 - 1 = 2, the
    // third pose; at two and a half ticks it gives -1, because the clip is then between two
    // samples.
    const int key = SampleAt(at, kTick);
    // The step just made can itself end the clip, so playback is asked for again before comparing.
    if (!recorder->IsPlayingback() || key < 0) continue;
    auto [degrees, metres] = Distance(poseLog->poses[size_t(key)]);
    worstDegrees = std::max(worstDegrees, degrees);
    worstMetres = std::max(worstMetres, metres);
    ++compared;
  }
  EXPECT_GT(compared, 100);
  EXPECT_LT(worstDegrees, 0.05f);
  EXPECT_LT(worstMetres, 1e-5f);
  EXPECT_FALSE(recorder->IsPlayingback()) << "the clip plays once and stops by itself";
  auto [endDegrees, endMetres] = Distance(poseLog->poses.back());
  EXPECT_LT(endDegrees, 0.05f) << "the last recorded pose stays at the end";

  recorder->StopAnimation();
  EXPECT_TRUE(SourcesOn());
  EXPECT_FALSE(recorder->animator()->HasClip(clip));
  engine.Step();
  EXPECT_LT(glm::length(Bone(platform::HumanBone::Head).Position() - trackedHead.Position()), 0.02f)
      << "the solver follows the tracked head again";
}

TEST_F(AvatarRecording, TheReplayedVoiceOpensTheJawWhileTheRestFollowsTheRecording) {
  Start(false);
  Record(60);
  recorder->PrepareForPlayback();
  recorder->PlayAnimation();
  // Two seconds of a loud tone through the avatar's own voice, as the playback step gives it the answer.
  std::vector<float> tone(44100);
  // The phase grows by 0.06 radians a sample, so at 22050 samples a second the tone is about 0.06
  // * 22050 / 6.283 = 211 Hz.
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(float(i) * 0.06f);
  auto* voice = body->GetComponentInChildren<platform::AudioSource>();
  ASSERT_NE(voice, nullptr);
  voice->clip = platform::AudioClip::FromSamples("answer", std::move(tone), 1, 22050);
  voice->Play();
  for (int i = 0; i < 20; ++i) engine.Step();
  const auto& nodes = recorder->recorder()->TransformsToRecord();
  const Node* jaw = &Bone(platform::HumanBone::Jaw);
  // A single frame is compared here, so it has to fall on a sample; the check after it keeps a key
  // of -1 from being used as an index.
  const int key = SampleAt(recorder->animator()->Time(recorder->recorder()->Clip()->name), kTick);
  ASSERT_GE(key, 0);
  const Pose& recorded = poseLog->poses[size_t(key)];
  EXPECT_GT(body->GetComponent<platform::LipSync>()->Opening(), 0.5f);
  // The jaw is a recorded node too, so the clip also poses it. It can be more than 5 degrees off
  // only if the lip sync acts on it after the clip.
  for (size_t i = 0; i < nodes.size(); ++i) {
    const float off = platform::math::Angle(nodes[i]->LocalRotation(), recorded.rotations[i]);
    if (nodes[i].Get() == jaw)
      EXPECT_GT(off, 5.0f) << "the jaw opens with the voice";
    else
      EXPECT_LT(off, 0.05f) << nodes[i]->Name() << " follows the recording";
  }
}

// In this mode the recorder samples a separate node that follows the tracked head. For playback
// that node becomes the solver's head target and the body is solved live, which is why the sources
// stay on.
TEST_F(AvatarRecording, AHeadOnlyTakeDrivesTheSolverFromTheReplayedHead) {
  Start(true);
  Node* seatedPelvis = &scene.CreateRoot("Pelvis Target");
  seatedPelvis->SetPosition(Bone(platform::HumanBone::Hips).Position());
  ik->pelvisTarget = seatedPelvis;
  Record(100);
  Node* animatedHead = recorder->rootTransformToRecord.Get();
  ASSERT_NE(animatedHead, nullptr);
  EXPECT_EQ(animatedHead->Name(), "Animated Head Target");
  // With no parent, local and world placement are the same, so the log's local positions can be
  // compared with world positions below.
  EXPECT_EQ(animatedHead->Parent(), nullptr);
  EXPECT_EQ(animatedHead->GetScene(), engine.Scenes().front().get());
  EXPECT_EQ(recorder->defaultIKHeadTarget.Get(), &trackedHead);
  EXPECT_EQ(recorder->recorder()->TransformsToRecord().size(), 1u);
  ASSERT_EQ(poseLog->poses.size(), 99u);
  EXPECT_LT(glm::length(poseLog->poses.back().positions[0] - trackedHead.Position()), 0.01f)
      << "the animated head followed the tracked head while recording";
  // Left on, the follower would pull the node back to the tracked head and fight the clip.
  EXPECT_FALSE(animatedHead->GetComponent<quillfern::transform::FollowTransform>()->Enabled());

  // The live head moves 20 cm away, ten times the 2 cm allowed below, so a solver still following
  // it would show up.
  trackedHead.SetPosition(restHead + Vec3(0.2f, 0.0f, 0.0f));
  recorder->PrepareForPlayback();
  EXPECT_EQ(ik->headTarget.Get(), animatedHead);
  EXPECT_EQ(ik->pelvisTarget.Get(), seatedPelvis) << "the seat's targets stay";
  EXPECT_EQ(ik->leftArmTarget.Get(), &leftHand);
  EXPECT_TRUE(SourcesOn()) << "nothing is switched off in head-only mode";
  recorder->PlayAnimation();
  const std::string clip = recorder->recorder()->Clip()->name;
  int compared = 0;
  while (recorder->IsPlayingback() && compared < 200) {
    engine.Step();
    const float at = recorder->animator()->Time(clip);
    const int key = SampleAt(at, kTick);
    if (!recorder->IsPlayingback() || key < 0) continue;
    const Pose& recorded = poseLog->poses[size_t(key)];
    EXPECT_LT(glm::length(animatedHead->Position() - recorded.positions[0]), 1e-5f);
    EXPECT_LT(glm::length(Bone(platform::HumanBone::Head).Position() - recorded.positions[0]), 0.02f)
        << "the head bone follows the replayed head at " << at << " s";
    EXPECT_LT(platform::math::Angle(animatedHead->LocalRotation(), recorded.rotations[0]), 0.05f);
    ++compared;
  }
  EXPECT_GT(compared, 80);
  recorder->StopAnimation();
  EXPECT_EQ(ik->headTarget.Get(), &trackedHead);
}

TEST_F(AvatarRecording, ASecondTakeReusesTheRecorderAndHeadTargetAndReplacesTheClip) {
  Start(true);
  Record(20);
  SceneNodeRecorder* first = recorder->recorder();
  Node* animatedHead = recorder->rootTransformToRecord.Get();
  const auto firstClip = first->Clip();
  Record(40);
  EXPECT_EQ(recorder->recorder(), first);
  EXPECT_EQ(recorder->rootTransformToRecord.Get(), animatedHead);
  int heads = 0;
  for (const auto& root : scene.Roots()) heads += root->Name() == "Animated Head Target" && !root->IsDestroyed();
  EXPECT_EQ(heads, 1);
  EXPECT_NE(first->Clip(), firstClip);
  // The first take already found the nodes, so this one loses no tick to finding them: 40 frames
  // put the last key at 40 ticks, where a first take would end at 39. Times carried over from the
  // earlier take would end later still.
  EXPECT_NEAR(first->Clip()->curves.front().curve.Keys().back().time, 40 * kTick, 1e-4f);
}

TEST_F(AvatarRecording, OrderMistakesAreReportedAndLeaveTheAvatarLive) {
  Start(false);
  recorder->StopRecording();
  EXPECT_TRUE(log.Contains("No recorder found."));
  EXPECT_EQ(recorder->recorder(), nullptr);

  recorder->PrepareForPlayback();
  recorder->PlayAnimation();
  EXPECT_EQ(log.Count("Recorder or recording not found!"), 2);
  EXPECT_TRUE(SourcesOn());
  EXPECT_FALSE(recorder->IsPlayingback());
  EXPECT_EQ(recorder->animator(), nullptr);

  ik->SetEnabled(false);
  recorder->StopAnimation();
  EXPECT_TRUE(SourcesOn()) << "stopping without a playback still gives the body back";
}

TEST_F(AvatarRecording, HeadOnlyStopBeforeAnyTakeKeepsTheHeadTarget) {
  // No take has stored a head target yet, so defaultIKHeadTarget is null, and StopAnimation must
  // not copy that null into the solver.
  Start(true);
  recorder->StopAnimation();
  EXPECT_EQ(ik->headTarget.Get(), &trackedHead);
  EXPECT_EQ(recorder->defaultIKHeadTarget.Get(), nullptr);
}

TEST_F(AvatarRecording, AMissingEyeComponentIsReportedAndTheOthersAreStillSwitched) {
  Start(false);
  platform::Destroy(body->GetComponent<EyeBlink>());
  // Lets the destruction take effect before the take. SourcesOff is of no use from here on, as it
  // reads EyeBlink without a null check.
  engine.Step();
  Record(5);
  recorder->PrepareForPlayback();
  EXPECT_TRUE(log.Contains("EyeBlink not found!"));
  EXPECT_FALSE(log.Contains("EyeTracking not found!"));
  EXPECT_FALSE(body->GetComponent<EyeLookAt>()->Enabled());
  EXPECT_FALSE(body->GetComponent<EyeTracking>()->Enabled());
  EXPECT_FALSE(ik->Enabled());
}

TEST_F(AvatarRecording, APoseCopierThatHasNotStartedIsSwitchedAndLeavesWhenSwitchedOn) {
  Start(false);
  auto& copier = body->AddComponent<quillfern::velmora::MirrorPose>();
  // Switched off before its first step, so the copier exists without having started. The Ref below
  // tells later whether it is still there.
  copier.SetEnabled(false);
  platform::Ref<quillfern::velmora::MirrorPose> kept = &copier;
  engine.Step();
  ASSERT_TRUE(kept);
  Record(5);
  recorder->PrepareForPlayback();
  EXPECT_FALSE(kept->Enabled());
  recorder->StopAnimation();
  engine.Step();
  engine.Step();
  EXPECT_FALSE(kept) << "switched on, the copier starts and removes itself";
}

}  // namespace
