// The life every step shares: the analytics pair of a normal run, skips by space and by tap
// bursts (before and after the intro), and the environment shown again at the end.
#include "flow/FlowFixture.h"

#include <algorithm>

#include "presentation/AudioManager.h"
#include "flow/FennickScreenFade.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/time/Time.h"

namespace flow_test {
namespace {

using Lines = std::vector<std::string>;
using platform::Key;

struct SequenceLife : FlowFixture {
  // One step "A" (with `fields`) followed by a step "B" that holds until skipped.
  void StartWith(const std::string& fields) {
    WriteStep("a", "A", fields);
    WriteStep("b", "B", R"("analyticsName": "b", "holdForever": true)");
    WriteScenario({"a", "b"});
    Start();
  }
  void WaitForStep(const std::string& name) {
    RunUntil([&] { return CurrentName() == name; });
  }
  void PressSpace() {
    engine->GetInput().QueueKeyDown(Key::Space);
    engine->Step();
    engine->GetInput().QueueKeyUp(Key::Space);
  }
  void Tap() {
    engine->GetInput().QueueTouch(0, platform::TouchPhase::Began, {10, 10});
    engine->Step();
    engine->GetInput().QueueTouch(0, platform::TouchPhase::Ended, {10, 10});
  }
};

TEST_F(SequenceLife, NormalRunSendsOneStartAndOneEndAroundTheHooks) {
  StartWith(R"("analyticsName": "intro_a", "timelineSeconds": 2)");
  WaitForStep("A");
  const double created = Now();
  RunUntil([&] { return CurrentName() == "B"; });
  EXPECT_EQ(EventNames(), (Lines{"sequence_start intro_a", "sequence_end intro_a"}));
  EXPECT_EQ(Take(), (Lines{"A.BeforeTimelineStart", "A.SequenceStarted", "A.Timeline", "A.SequenceEnded",
                           "A.AfterTimelineEnd"}));
  // One frame, 1 s of intro, 0.5 s fades each side of a 2 s timeline, then 1 s between steps.
  EXPECT_NEAR(Now() - created, 5.0, 0.1);
}

TEST_F(SequenceLife, SkippedStepSendsNoSequenceEndAndSkipsAfterTimelineEnd) {
  StartWith(R"("analyticsName": "a", "holdForever": true)");
  WaitForStep("A");
  RunUntil([&] { return CurrentProbe()->Started(); });
  Take();
  PressSpace();
  RunUntil([&] { return CurrentName() == "B"; });
  engine->Step();  // B's first frame
  EXPECT_EQ(EventNames(), (Lines{"sequence_start a", "sequence_start b"}));
  EXPECT_EQ(Take(), (Lines{"A.OnSkip", "A.SequenceEnded"}));
}

TEST_F(SequenceLife, SkipBeforeIntroEndsWithoutEverStarting) {
  StartWith(R"("analyticsName": "a", "holdForever": true)");
  WaitForStep("A");
  engine->RunFor(0.5);  // inside the intro's 1-second wait
  PressSpace();
  RunUntil([&] { return CurrentProbe()->IsEnded(); });
  EXPECT_EQ(Take(), (Lines{"A.BeforeTimelineStart", "A.OnSkip", "A.SequenceEnded"}));
}

TEST_F(SequenceLife, SpaceSkipsOncePerPressAndNotAfterTheEnd) {
  StartWith(R"("analyticsName": "a", "holdForever": true)");
  WaitForStep("A");
  RunUntil([&] { return CurrentProbe()->Started(); });
  Take();
  PressSpace();
  engine->RunFor(0.2);  // the key is held: no second skip
  RunUntil([&] { return CurrentProbe()->IsEnded(); });
  PressSpace();  // ended: nothing
  engine->RunFor(0.5);
  EXPECT_EQ(Take(), (Lines{"A.OnSkip", "A.SequenceEnded"}));
}

TEST_F(SequenceLife, TapBurstKeepsRestartingOutroUntilTheOldestTapAges) {
  StartWith(R"("analyticsName": "a", "holdForever": true)");
  WaitForStep("A");
  RunUntil([&] { return CurrentProbe()->Started(); });
  Take();
  const double firstTap = Now() + engine->TimeState().deltaTime;  // the tap lands in the next frame
  for (int i = 0; i < 5; ++i) Tap();
  RunUntil([&] { return CurrentProbe()->IsEnded(); });
  const Lines lines = Take();
  const auto skips = std::count(lines.begin(), lines.end(), "A.OnSkip");
  // The burst fires on every frame while all five taps lie within the last second.
  EXPECT_GT(skips, 60);
  EXPECT_LT(skips, 75);
  EXPECT_EQ(lines.back(), "A.SequenceEnded");
  // The outro that finally completes started after the oldest tap was more than 1 s old.
  EXPECT_GE(Now(), firstTap + 1.0 + 0.5 - 0.03);
  EXPECT_EQ(EventNames(), (Lines{"sequence_start a"}));
}

TEST_F(SequenceLife, FourTapsDoNotSkip) {
  StartWith(R"("analyticsName": "a", "holdForever": true)");
  WaitForStep("A");
  RunUntil([&] { return CurrentProbe()->Started(); });
  Take();
  for (int i = 0; i < 4; ++i) Tap();
  engine->RunFor(2.0);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(SequenceLife, StepThatKeepsItsPlaceLeavesTheRigAndRaisesNoPositionEvent) {
  StartWith(R"("updatePositionOnStart": false, "holdForever": true)");
  WaitForStep("A");
  int raised = 0;
  Manager()->PositionUpdatedEvent.Add([&] { ++raised; });
  RunUntil([&] { return CurrentProbe()->Started(); });
  EXPECT_EQ(raised, 0);
  EXPECT_EQ(engine->FindByName("Rig")->Position(), platform::Vec3(5, 5, 5));
}

TEST_F(SequenceLife, StepOutsideAnOwnSceneShowsTheEnvironmentAtTheEnd) {
  StartWith(R"("analyticsName": "a", "timelineSeconds": 0.5)");
  WaitForStep("A");
  auto* environment = quillfern::velmora::VelmoraAbstractEnvironment::Instance();
  ASSERT_TRUE(environment);
  environment->Toggle(false);  // as a step in its own scene leaves it
  RunUntil([&] { return CurrentProbe()->IsEnded(); });
  EXPECT_TRUE(environment->GetNode().ActiveSelf());
}

struct AmbientCase {
  const char* name;
  const char* fields;
  const char* playingAfter;  // clip name of the ambient source after A's intro; "" = stopped
};
class IntroAmbient : public SequenceLife, public ::testing::WithParamInterface<AmbientCase> {};

TEST_P(IntroAmbient, SetsTheAmbientAudioByMode) {
  WriteWav("audio/room.wav", 0.5);
  WriteWav("audio/pad.wav", 0.5);
  StartWith(std::string(R"("holdForever": true, )") + GetParam().fields);
  WaitForStep("A");
  auto* audio = quillfern::audio::AudioManager::Instance();
  ASSERT_TRUE(audio);
  audio->PlayAmbient(content->Load<platform::AudioClip>("audio/room.wav"));
  RunUntil([&] { return CurrentProbe()->Started(); });
  auto& source = *audio->ambientAudioSource;
  const std::string playing = source.IsPlaying() && source.clip ? source.clip->Name() : "";
  EXPECT_EQ(playing, GetParam().playingAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, IntroAmbient,
    ::testing::Values(AmbientCase{"ClipReplaces", R"("ambientAudioMode": "Clip", "ambientClip": "audio/pad.wav")", "pad"},
                      AmbientCase{"ClipWithoutClipLeavesIt", R"("ambientAudioMode": "Clip")", "room"},
                      AmbientCase{"SilenceStops", R"("ambientAudioMode": "Silence")", ""},
                      AmbientCase{"IgnoreLeavesIt", R"("ambientAudioMode": "Ignore")", "room"}),
    [](const auto& info) { return std::string(info.param.name); });

struct FadeCase {
  const char* fields;
  float alphaWhenStarted;
};
class IntroFade : public SequenceLife, public ::testing::WithParamInterface<FadeCase> {};

TEST_P(IntroFade, FadesFromBlackUnlessTheStepSkipsItsFade) {
  StartWith(GetParam().fields);
  WaitForStep("A");
  auto* fade = Manager()->screenFade.Get();
  ASSERT_TRUE(fade);
  fade->currentAlpha = 1.0f;  // black, as the previous step's outro leaves it
  RunUntil([&] { return CurrentProbe()->Started(); });
  EXPECT_FLOAT_EQ(fade->currentAlpha, GetParam().alphaWhenStarted);
}

INSTANTIATE_TEST_SUITE_P(Cases, IntroFade,
                         ::testing::Values(FadeCase{R"("holdForever": true)", 0.0f},
                                           FadeCase{R"("holdForever": true, "skipFadeFromBlack": true)", 1.0f}));

}  // namespace
}  // namespace flow_test
