// The self-recorder's three operations over one clip: playing fills the controller's
// "EmptyPlayback" slot with the clip and enters "Playback", so an authored clip moves the node;
// a recording started since leaves an empty clip, which moves nothing.
#include <gtest/gtest.h>

#include "platform/animation/Animator.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "recording/SelfRecorder.h"

namespace {

struct SelfRecording : ::testing::Test {
  platform::LogCapture log;
  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Self");
  platform::Node& body = scene.CreateRoot("Body");
  platform::Node& arm = body.CreateChild("Arm");
  platform::Animator* animator = nullptr;
  SelfRecorder* recorder = nullptr;

  SelfRecording() {
    // The controller as authored: an idle state, and "Playback" playing the empty slot.
    auto slot = std::make_shared<platform::AnimationClip>();
    slot->name = SelfRecorder::EMPTY_PLAYBACK_CLIP;
    platform::AnimatorLayer base;
    base.name = "Base";
    base.states = {{"Idle", nullptr}, {SelfRecorder::PLAYBACK_STATE, slot}};
    auto controller = std::make_shared<platform::AnimatorController>();
    controller->layers = {base};
    animator = &body.AddComponent<platform::Animator>();
    animator->SetController(controller);
    recorder = &body.AddComponent<SelfRecorder>();
    engine.Step();
  }
  // A clip that moves the arm one metre along x in a second.
  static platform::AnimationClipPtr Reach() {
    auto clip = std::make_shared<platform::AnimationClip>();
    clip->name = "Reach";
    platform::AnimationCurve curve;
    curve.AddKey(0.0f, 0.0f);
    curve.AddKey(1.0f, 1.0f);
    clip->SetCurve("Arm", "localPosition.x", curve);
    return clip;
  }
};

TEST_F(SelfRecording, PlayingAnAuthoredClipFillsThePlaybackSlotAndMovesTheNode) {
  recorder->clip = Reach();
  recorder->PlayRecording();
  EXPECT_TRUE(log.Contains("Playing recording"));
  EXPECT_EQ(animator->CurrentStateName(), SelfRecorder::PLAYBACK_STATE);
  ASSERT_NE(recorder->animatorOverrideController, nullptr);
  EXPECT_EQ(animator->runtimeAnimatorController, recorder->animatorOverrideController);
  engine.RunFor(1.2);
  EXPECT_NEAR(arm.LocalPosition().x, 1.0f, 1e-4f);
}

TEST_F(SelfRecording, ARecordingStartedSinceLeavesAnEmptyClipThatMovesNothing) {
  recorder->clip = Reach();
  recorder->StartRecording();
  recorder->StopRecording();
  EXPECT_TRUE(log.Contains("Recording started"));
  EXPECT_TRUE(log.Contains("Recording finished"));
  ASSERT_NE(recorder->clip, nullptr);
  EXPECT_TRUE(recorder->clip->curves.empty());
  recorder->PlayRecording();
  engine.RunFor(1.2);
  EXPECT_EQ(animator->CurrentStateName(), SelfRecorder::PLAYBACK_STATE);
  EXPECT_EQ(arm.LocalPosition().x, 0.0f);
}

TEST_F(SelfRecording, WithoutAClipNothingPlays) {
  recorder->PlayRecording();
  EXPECT_FALSE(log.Contains("Playing recording"));
  EXPECT_EQ(animator->CurrentStateName(), "Idle");
  EXPECT_EQ(recorder->animatorOverrideController, nullptr);
}

}  // namespace
