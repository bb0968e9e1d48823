// The scene node recorder: which nodes it records, the clock and the frame limit, the keys that
// start and stop it, the clip it builds (paths, names, rotations across the ±180° wrap), and a
// recorded subtree replayed by the clip player.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/animation/ClipPlayer.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "recording/SceneNodeRecorder.h"
#include "recording/SceneNodeRecorderHelper.h"

using namespace platform;
using quillfern::animation::SceneNodeRecorder;
using quillfern::animation::SceneNodeRecorderHelper;

namespace {

// Must match the 50 Hz clock given to the engine below: 1 / 50 = 0.02 s.
constexpr float kStep = 0.02f;  // the default fixed tick, 50 Hz

// Builds a small tree whose order the tests rely on: Hips holds Spine (with Head below it), Hidden
// and Leg. With Hidden inactive, four nodes are recorded at ten curves each, so a clip has 40
// curves and the node at position n owns curves 10n to 10n + 9: Hips 0-9, Spine 10-19, Head 20-29,
// Leg 30-39. Each member is initialised from those above it, so their declaration order must stay.
struct RecorderTest : ::testing::Test {
  // One frame per fixed tick, so that a test can set a pose before each sample.
  Engine engine{std::make_unique<SimulatedClock>(50.0)};
  Scene& scene = engine.CreateScene("Test");
  Node& hips = scene.CreateRoot("Hips");
  Node& spine = hips.CreateChild("Spine");
  Node& head = spine.CreateChild("Head");
  Node& hidden = hips.CreateChild("Hidden");
  Node& leg = hips.CreateChild("Leg");
  SceneNodeRecorder* recorder = nullptr;

  RecorderTest() { hidden.SetActive(false); }
  SceneNodeRecorder& Add(bool includeChildren = true) {
    // The node is switched off while the recorder is added, so that includeChildren is already set
    // when the first reset collects the nodes.
    hips.SetActive(false);
    recorder = &hips.AddComponent<SceneNodeRecorder>();
    recorder->includeChildren = includeChildren;
    hips.SetActive(true);
    engine.Step();  // the first frame: the first reset
    return *recorder;
  }
  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (auto& animation : recorder->TransformAnimations()) paths.push_back(animation.pathName);
    return paths;
  }
  void PressKey(Key key) {
    engine.GetInput().QueueKeyDown(key);
    engine.Step();
    // The release is only queued here and reaches the recorder with the caller's next frame, so
    // each further press counts as a new one.
    engine.GetInput().QueueKeyUp(key);
  }
};

TEST(SceneNodeRecorderHelper, PathIsEmptyForTheRootAndNamesEveryNodeBelowIt) {
  Engine engine;
  Node& root = engine.CreateScene("S").CreateRoot("Root");
  Node& child = root.CreateChild("Child");
  Node& grandchild = child.CreateChild("Grandchild");
  // Paths are relative to the first argument, whose own name is left out. That is why the same
  // grandchild is "Child/Grandchild" from the root but "Grandchild" from the child.
  EXPECT_EQ(SceneNodeRecorderHelper::GetTransformPathName(&root, &root), "");
  EXPECT_EQ(SceneNodeRecorderHelper::GetTransformPathName(&root, &child), "Child");
  EXPECT_EQ(SceneNodeRecorderHelper::GetTransformPathName(&root, &grandchild), "Child/Grandchild");
  EXPECT_EQ(SceneNodeRecorderHelper::GetTransformPathName(&child, &grandchild), "Grandchild");
}

TEST_F(RecorderTest, ResetRecordsTheNodeAndItsActiveDescendantsDepthFirstAndSaysHowMany) {
  LogCapture log;
  Add();
  EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Spine", "Spine/Head", "Leg"})) << "the inactive child is left out";
  EXPECT_TRUE(log.Contains("Recorder tracking 4 transforms."));
  ASSERT_EQ(recorder->TransformAnimations()[0].curves.size(), 10u);
  // This order is the key to the curve numbers used in the other tests: 0-2 position, 3-6 rotation
  // as x, y, z, w, and 7-9 scale.
  const char* names[] = {"localPosition.x", "localPosition.y", "localPosition.z", "localRotation.x", "localRotation.y",
                         "localRotation.z", "localRotation.w", "localScale.x",    "localScale.y",    "localScale.z"};
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(recorder->TransformAnimations()[0].curves[i].propertyName, names[i]);
  hidden.SetActive(true);
  EXPECT_EQ(Paths().size(), 4u) << "activated later: not recorded until the next reset";
  // Stopping resets the recorder even when it was idle, and the reset walks the tree again. Hidden
  // now appears between Spine/Head and Leg, its place among the children.
  recorder->StopRecording();
  EXPECT_EQ(Paths(), (std::vector<std::string>{"", "Spine", "Spine/Head", "Hidden", "Leg"}));
}

TEST_F(RecorderTest, WithoutChildrenOnlyTheRecordersNodeIsRecordedUnderTheEmptyPath) {
  Add(false);
  EXPECT_EQ(Paths(), std::vector<std::string>{""});
}

TEST_F(RecorderTest, FirstKeyLiesOneFixedStepInAndTheLastAtTheSampleCount) {
  Add();
  recorder->StartRecording();
  // One sample is taken per frame, and its time already includes that tick: the first key lies at
  // 0.02 s, the 25th at 0.5 s, and none at 0.
  engine.RunFrames(25);
  EXPECT_EQ(recorder->FrameIndex(), 25);
  recorder->StopRecording();
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(recorder->FrameIndex(), 0) << "reset after the stop";
  const auto& clip = recorder->Clip();
  ASSERT_TRUE(clip);
  EXPECT_EQ(clip->Name(), "Hips.anim");
  EXPECT_TRUE(clip->legacy);
  ASSERT_EQ(clip->curves.size(), 40u);
  for (const auto& binding : clip->curves) {
    ASSERT_EQ(binding.curve.KeyCount(), 25u) << binding.path << " " << binding.property;
    EXPECT_FLOAT_EQ(binding.curve.Keys().front().time, kStep);
    EXPECT_NEAR(binding.curve.Keys().back().time, 25 * kStep, 1e-5f);
    EXPECT_EQ(binding.curve.Keys().front().inSlope, 0.0f);
  }
  EXPECT_EQ(clip->curves[10].path, "Spine");
  // Curve 22 is 2 * 10 + 2: the third recorded node, Head, and its third property,
  // localPosition.z.
  EXPECT_EQ(clip->curves[22].path, "Spine/Head");
  EXPECT_EQ(clip->curves[22].property, "localPosition.z");
}

TEST_F(RecorderTest, StartingAgainWithoutAStopGoesOnWithTheSameRecording) {
  Add();
  recorder->StartRecording();
  engine.RunFrames(3);
  recorder->StartRecording();
  engine.RunFrames(2);
  // 3 + 2 samples; a restart at the second call would have left 2.
  EXPECT_EQ(recorder->FrameIndex(), 5);
  EXPECT_NEAR(recorder->NowTime(), 5 * kStep, 1e-6f);
}

TEST_F(RecorderTest, StoppingTwiceReplacesTheGoodClipWithAnEmptyOne) {
  Add();
  recorder->StartRecording();
  engine.RunFrames(4);
  recorder->StopRecording();
  auto good = recorder->Clip();
  // Four samples in each of the 40 curves make 160 keys.
  EXPECT_EQ(good->KeyCount(), 4u * 40u);
  // The stop before this one has reset the recorder, so this one builds a new clip from curves
  // without keys; Clip() then returns that one, and the good take survives only through the
  // pointer held here.
  recorder->StopRecording();
  ASSERT_NE(recorder->Clip(), good);
  EXPECT_EQ(recorder->Clip()->KeyCount(), 0u);
  EXPECT_EQ(recorder->Clip()->curves.size(), 40u) << "an empty clip still binds every curve";
}

TEST_F(RecorderTest, TheNextTakeRecordsIntoTheRoomOfTheLastAndLeavesItsClipWhole) {
  Add();
  // Longer than the ten seconds a fresh recorder makes room for.
  constexpr size_t kFrames = 600;
  recorder->StartRecording();
  for (size_t i = 1; i <= kFrames; ++i) {
    // Sample i carries x = i, so the first and last keys must read 1 and 600, and any key
    // overwritten by the next take would show.
    head.SetLocalPosition({float(i), 0, 0});
    engine.Step();
  }
  recorder->StopRecording();
  const AnimationClipPtr first = recorder->Clip();
  for (const auto& animation : recorder->TransformAnimations())
    for (const auto& container : animation.curves) {
      EXPECT_EQ(container.animCurve.KeyCount(), 0u);
      // The reset empties the curves but keeps their storage, so a take of the same length need
      // not allocate while it records. 600 frames at 0.02 s are 12 s, which is past the initial
      // room and forces the growth that must be kept.
      EXPECT_GE(container.animCurve.Keys().capacity(), kFrames) << animation.pathName << " " << container.propertyName;
    }
  EXPECT_EQ(first->curves[20].curve.Keys().capacity(), kFrames) << "the clip holds its keys and no more";

  recorder->StartRecording();
  // The second take writes -1 where the first wrote 1. If the first clip shared storage with the
  // recorder's curves, its front key would change and the checks below would fail.
  head.SetLocalPosition({-1, 0, 0});
  engine.RunFrames(5);
  recorder->StopRecording();
  const auto& headX = first->curves[20].curve;  // Spine/Head localPosition.x
  ASSERT_EQ(headX.KeyCount(), kFrames);
  EXPECT_FLOAT_EQ(headX.Keys().front().value, 1.0f);
  EXPECT_FLOAT_EQ(headX.Keys().back().value, float(kFrames));
  EXPECT_EQ(recorder->Clip()->curves[20].curve.KeyCount(), 5u);
  EXPECT_FLOAT_EQ(recorder->Clip()->curves[20].curve.Keys().front().value, -1.0f);
}

TEST_F(RecorderTest, TheKeysStartAndStopAtTheNextFixedTick) {
  Add();
  PressKey(Key::S);  // stop while idle: an empty clip
  engine.Step();
  ASSERT_TRUE(recorder->Clip());
  EXPECT_EQ(recorder->Clip()->KeyCount(), 0u);
  PressKey(Key::R);
  EXPECT_FALSE(recorder->IsRecording()) << "read in the frame, applied at the next fixed tick";
  // The tick that applies the start also takes the first sample. With one more frame in the second
  // PressKey and two in RunFrames, the index below is 1 + 1 + 2 = 4.
  engine.Step();
  EXPECT_TRUE(recorder->IsRecording());
  PressKey(Key::R);  // already recording: nothing changes
  engine.RunFrames(2);
  EXPECT_EQ(recorder->FrameIndex(), 4);
  // The frame that reads the key still records sample 5. The next tick applies the stop before
  // sampling, hence 5 keys and not 6.
  PressKey(Key::S);
  engine.Step();
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(recorder->Clip()->curves.front().curve.KeyCount(), 5u);
}

TEST_F(RecorderTest, DefaultFrameLimitStopsAfterSample10001AndKeepsThemAll) {
  // One node is enough here and keeps the long run down to ten curves.
  Add(false);
  EXPECT_EQ(recorder->maxFrames, 10000);
  LogCapture log;
  recorder->StartRecording();
  // The limit acts once the count has passed 10000, so sample 10001 is still kept. The four frames
  // left over show that the recorder stays stopped and logs its message once.
  engine.RunFrames(10005);
  EXPECT_FALSE(recorder->IsRecording());
  EXPECT_EQ(log.Count("SceneNodeRecorder maximum frames recorded. Stopping."), 1);
  ASSERT_TRUE(recorder->Clip());
  EXPECT_EQ(recorder->Clip()->curves.front().curve.KeyCount(), 10001u);
}

TEST_F(RecorderTest, RotationKeysAreMadeContinuousAcrossTheWrap) {
  Add(false);
  recorder->StartRecording();
  // Yaw from 170° to 190°, written as -170° past 180°: the raw quaternion changes sign there.
  std::vector<Quat> written;
  // Nine poses, and 2.5 is exact in binary, so the loop does reach 190. From 180° to -177.5° the
  // half angle jumps from 90° to -88.75°, which takes the quaternion's y from 1 to about -1.
  for (float yaw = 170.0f; yaw <= 190.0f; yaw += 2.5f) {
    written.push_back(math::Euler(0, yaw > 180.0f ? yaw - 360.0f : yaw, 0));
    hips.SetLocalRotation(written.back());
    engine.Step();
  }
  recorder->StopRecording();
  const auto& curves = recorder->Clip()->curves;
  ASSERT_EQ(curves[4].curve.KeyCount(), written.size());
  bool rawFlipped = false;
  for (size_t k = 1; k < written.size(); ++k) {
    rawFlipped |= glm::dot(written[k], written[k - 1]) < 0.0f;
    // The constructor takes w first, while the curves are stored as x, y, z, w; hence curve 6
    // before curves 3, 4 and 5.
    const Quat before(curves[6].curve.Keys()[k - 1].value, curves[3].curve.Keys()[k - 1].value,
                      curves[4].curve.Keys()[k - 1].value, curves[5].curve.Keys()[k - 1].value);
    const Quat now(curves[6].curve.Keys()[k].value, curves[3].curve.Keys()[k].value, curves[4].curve.Keys()[k].value,
                   curves[5].curve.Keys()[k].value);
    // A positive dot product means neighbouring keys lie on the same side. With opposite signs,
    // interpolating component by component would pass near zero between two almost equal
    // rotations.
    EXPECT_GT(glm::dot(before, now), 0.0f) << "key " << k;
    EXPECT_NEAR(std::abs(glm::dot(now, written[k])), 1.0f, 1e-5f) << "the same rotation, maybe negated";
  }
  EXPECT_TRUE(rawFlipped) << "the case must cross the wrap";
}

TEST_F(RecorderTest, RecordedSubtreeReplayedByTheClipPlayerReproducesItsLocalPoses) {
  Add();
  struct Pose {
    Vec3 position;
    Quat rotation;
    Vec3 scale;
  };
  std::vector<std::vector<Pose>> recorded;  // per sample, per node
  Node* nodes[] = {&hips, &spine, &head, &leg};
  recorder->StartRecording();
  for (int k = 1; k <= 150; ++k) {
    const float t = float(k) * kStep;
    std::vector<Pose> sample;
    for (int n = 0; n < 4; ++n) {
      Node& node = *nodes[n];
      // Each node gets its own motion through n, so keys bound to the wrong path would show up as
      // a wrong pose.
      node.SetLocalPosition({std::sin(t + float(n)), 0.5f * t, std::cos(2.0f * t) * float(n)});
      node.SetLocalRotation(math::Euler(30.0f * std::sin(t), 120.0f * t * float(n + 1), 10.0f * float(n)));
      node.SetLocalScale(Vec3(1.0f + 0.2f * std::sin(3.0f * t)));
      // The pose is read back from the node, so the replay is compared with what the recorder
      // could see and not with the values passed in.
      sample.push_back({node.LocalPosition(), node.LocalRotation(), node.LocalScale()});
    }
    recorded.push_back(sample);
    engine.Step();
  }
  recorder->StopRecording();
  // Moves the nodes away from the last sample, so that a player that writes nothing cannot pass.
  for (Node* node : nodes) {
    node->SetLocalPosition(Vec3(9.0f));
    node->SetLocalRotation(math::Identity());
  }
  auto& player = hips.AddComponent<ClipPlayer>();
  player.wrapMode = ClipPlayer::WrapMode::Once;
  player.AddClip(recorder->Clip(), recorder->Clip()->Name());
  ASSERT_TRUE(player.Play("Hips.anim"));
  engine.Step();  // time 0: the first sample holds before its key
  engine.Step();  // time of the first key
  // Pass k looks at time k * 0.02 s: the two steps above lead to the first key, and each pass but
  // the last ends with one more. The last pass, k = 150, is at 3 s, where the clip has just ended
  // and its final pose must still hold.
  for (size_t k = 1; k <= recorded.size(); ++k) {
    EXPECT_EQ(player.IsPlaying(), k < recorded.size()) << "the frame at the last key ends the clip";
    for (int n = 0; n < 4; ++n) {
      const Pose& expected = recorded[k - 1][size_t(n)];
      const Node& node = *nodes[n];
      for (int c = 0; c < 3; ++c) {
        ASSERT_NEAR(node.LocalPosition()[c], expected.position[c], 1e-4f) << "sample " << k << " node " << n;
        ASSERT_NEAR(node.LocalScale()[c], expected.scale[c], 1e-4f) << "sample " << k << " node " << n;
      }
      // A quaternion and its negative are the same rotation, and the recorder may have negated
      // keys to keep them continuous, so the signs are aligned before the components are compared.
      const float sign = glm::dot(node.LocalRotation(), expected.rotation) < 0.0f ? -1.0f : 1.0f;
      for (int c = 0; c < 4; ++c)
        ASSERT_NEAR(node.LocalRotation()[c] * sign, expected.rotation[c], 1e-4f) << "sample " << k << " node " << n;
    }
    if (k < recorded.size()) engine.Step();
  }
}

}  // namespace
