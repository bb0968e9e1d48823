// The shipped playback step after a real answer in the shipped recording step, with the first
// avatar chosen: the viewer sits in Marla's chair, the avatar's live motion is off while its
// recorded motion plays with the recorded voice through its lip sync, the step lasts as long as
// the motion, and a skip leaves the avatar in its playback state.
#include <gtest/gtest.h>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "flow/Scenario.h"
#include "platform/animation/LipSync.h"
#include "platform/audio/AudioSource.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/input/Input.h"
#include "platform/scene/Node.h"
#include "platform/xr/StereoDevice.h"
#include "recording/PlaybackSequence.h"
#include "recording/RecordingFixture.h"
#include "recording/SceneNodeRecorder.h"
#include "recording/VelmoraAvatarRecorder.h"

namespace recording_test {
namespace {

using quillfern::velmora::Avatar;
using quillfern::velmora::AvatarManager;
using quillfern::velmora::VelmoraAvatarRecorder;

constexpr double kFrame = 1.0 / 72.0;
constexpr double kFadeSeconds = 0.5;

struct PlaybackStep : RecordingFixture {
  // Answers for `seconds` with a tone and goes on to the swap, where the playback step begins.
  void AnswerAndSwap(double seconds, const std::string& avatar = "jun") {
    PlayRecordingStep([&] { ChooseAvatar(avatar); }, {"templates/steps/playback.json"});
    StartAnswer();
    Sound(seconds, 0.3f);
    RunFor(seconds);
    FinishAnswer();
  }
  void Swap() {
    Press("Swap Seats");
    RunUntil([this] { return Current() == "Playback"; });
  }
  std::string Current() const {
    platform::Node* step = Manager() ? Manager()->currentSequence() : nullptr;
    return step ? step->Name() : "";
  }
  Avatar& Chosen() const { return *engine->FindFirst<AvatarManager>()->activeAvatar(); }
  VelmoraAvatarRecorder& Recorder() const { return *Chosen().GetNode().GetComponent<VelmoraAvatarRecorder>(); }
  platform::AudioSource& Voice() const { return *Chosen().lipSync->audioSource; }
  float MotionSeconds() const { return Recorder().recorder()->Clip()->Length(); }
  void PressSpace() {
    engine->GetInput().QueueKeyDown(platform::Key::Space);
    engine->Step();
    engine->GetInput().QueueKeyUp(platform::Key::Space);
  }
};

struct LengthCase {
  const char* name;
  double voiceOverMotion;  // the voice's length as a share of the motion's
};

struct PlaybackLength : PlaybackStep, ::testing::WithParamInterface<LengthCase> {};

TEST_P(PlaybackLength, FollowsTheMotionClipAndTheVoiceStopsWithTheStep) {
  AnswerAndSwap(3.0);
  const float motion = MotionSeconds();
  ASSERT_GT(motion, 3.0f);
  const auto voiceFrames = int(motion * GetParam().voiceOverMotion * 22050);
  ActiveScenario().recording = platform::AudioClip::FromSamples("voice", std::vector<float>(size_t(voiceFrames), 0.3f), 1, 22050);
  Swap();
  RunUntil([this] { return Recorder().IsPlayingback(); }, 1.0);
  const double started = Now();
  RunUntil([this] { return !Recorder().IsPlayingback(); }, 30.0);
  EXPECT_NEAR(Now() - started, motion, 2 * kFrame);
  EXPECT_EQ(Voice().IsPlaying(), GetParam().voiceOverMotion > 1.0) << "the voice goes on only while it is longer";
  RunUntil([this] { return Current() != "Playback" || Step().GetComponent<quillfern::velmora::Sequence>()->IsEnded(); });
  EXPECT_NEAR(Now() - started, motion + kFadeSeconds, 3 * kFrame) << "the fade-out follows the motion's end";
  EXPECT_FALSE(Voice().IsPlaying());
  EXPECT_FALSE(Voice().GetNode().ActiveSelf());
  EXPECT_TRUE(Chosen().ik->Enabled()) << "the avatar's own motion is back";
}

INSTANTIATE_TEST_SUITE_P(Voice, PlaybackLength,
                         ::testing::Values(LengthCase{"LongerThanTheMotion", 2.0}, LengthCase{"ShorterThanTheMotion", 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackStep, TheViewerSitsInMarlasChairAndWatchesTheRecordedMotionWithTheRecordedVoice) {
  AnswerAndSwap(3.0);
  const platform::AudioClipPtr take = ActiveScenario().recording;
  ASSERT_TRUE(take);
  Swap();
  RunUntil([this] { return Recorder().IsPlayingback(); }, 1.0);
  RunFor(1.5);  // behind the fade-in, and past it
  EXPECT_FALSE(Chosen().ik->Enabled()) << "the solver is off while the clip moves the bones";
  EXPECT_TRUE(Voice().GetNode().ActiveInHierarchy());
  EXPECT_TRUE(Voice().IsPlaying());
  EXPECT_EQ(Voice().clip, take) << "the voice is the answer the recording step kept";
  EXPECT_FALSE(Voice().loop);
  EXPECT_GT(Chosen().lipSync->Opening(), 0.0f) << "the tone opens the avatar's mouth";
  EXPECT_TRUE(Chosen().GetNode().ActiveInHierarchy()) << "the body stays in view";
  // The viewer is where the step's marker puts the head: Marla's seat, facing the avatar.
  platform::Node* rig = engine->FindWithTag(quillfern::velmora::Sequence::CARDBOARD_RIG_TAG);
  ASSERT_TRUE(rig);
  const platform::Vec3 marker = At("Viewer Head").Position();
  EXPECT_NEAR(rig->Position().z, marker.z, 1e-4f);
  EXPECT_GT(marker.z, 0.5f) << "Marla's chair is across the table";
  EXPECT_FALSE(At("Office/Marla").ActiveSelf()) << "Marla's chair is the viewer's now";
  EXPECT_FALSE(At("End Message").ActiveInHierarchy());
}

TEST_F(PlaybackStep, InTheHeadsetViewTheEndMessageShowsHalfASecondAfterTheMotionAndTheViewModeIsLeft) {
  AnswerAndSwap(2.0);
  stereo->LoadDeviceByName(platform::StereoDevice::kCardboard);
  Swap();
  RunUntil([this] { return Recorder().IsPlayingback(); }, 1.0);
  RunUntil([this] { return !Recorder().IsPlayingback(); }, 30.0);
  const double ended = Now();
  EXPECT_FALSE(At("End Message").ActiveInHierarchy());
  RunUntil([this] { return At("End Message").ActiveInHierarchy(); }, 2.0);
  EXPECT_NEAR(Now() - ended, 0.5, 2 * kFrame);
  EXPECT_EQ(stereo->LoadedDeviceName(), platform::StereoDevice::kCardboard);
  RunFor(3.1);
  EXPECT_EQ(stereo->LoadedDeviceName(), "") << "the view mode is reset after 3 seconds";
}

TEST_F(PlaybackStep, ASkippedPlaybackLeavesTheAvatarInItsPlaybackStateUntilTheNextTakeBegins) {
  PlayRecordingStep([&] { ChooseAvatar("jun"); }, {"templates/steps/playback.json", "templates/steps/recording.json"});
  StartAnswer();
  Sound(2.0, 0.3f);
  RunFor(2.0);
  FinishAnswer();
  Swap();
  RunUntil([this] { return Recorder().IsPlayingback(); }, 1.0);
  RunFor(1.5);
  PressSpace();
  RunUntil([this] { return Current() != "Playback"; }, 5.0);
  EXPECT_FALSE(Chosen().ik->Enabled()) << "nothing gave the avatar its solver back";
  EXPECT_TRUE(Voice().GetNode().ActiveSelf());
  // Another take: it records the trainee's own motion, not the replay.
  RunUntil([this] { return Current() == "Recording" && StepComponent().recorder(); }, 5.0);
  EXPECT_TRUE(Chosen().ik->Enabled());
  EXPECT_FALSE(Recorder().IsPlayingback());
}

TEST_F(PlaybackStep, WithoutAnAvatarRecorderTheVoicePlaysAndTheStepGoesStraightToItsEnd) {
  PlayRecordingStep([&] { ChooseAvatar("jun"); }, {"templates/steps/playback.json"});
  platform::Destroy(&Recorder());
  StartAnswer();
  Sound(2.0, 0.3f);
  RunFor(2.0);
  FinishAnswer();
  Press("Swap Seats");
  RunUntil([this] { return Current() == "Playback"; });
  RunUntil([this] { return Voice().IsPlaying(); }, 1.0);
  const double voiced = Now();
  EXPECT_TRUE(log.Contains("VelmoraAvatarRecorder not found on active Avatar!"));
  RunUntil([this] { return Current() != "Playback" || Step().GetComponent<quillfern::velmora::Sequence>()->IsEnded(); });
  // Intro (1 s and the fade-in), one frame, then the fade-out: nothing waits for a motion.
  EXPECT_LT(Now() - voiced, 1.0 + 2 * kFadeSeconds + 0.2);
  EXPECT_TRUE(Chosen().ik->Enabled());
}

}  // namespace
}  // namespace recording_test
