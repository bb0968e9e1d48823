// The shipped recording step with a microphone fed from clips and a scripted speech client: the
// lead-in and its stop, the countdown and the end at 90 s, Marla's hum and nods and their gates,
// the phrases that make the answer, the stored figures and "recording.wav", and what the
// trainee is told when the microphone or the disk fails.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "character/EyeTracking.h"
#include "flow/Scenario.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/WavDecoder.h"
#include "platform/graphics/Humanoid.h"
#include "platform/random/Random.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/ui/TextLabel.h"
#include "recording/RecordingFixture.h"
#include "recording/SceneNodeRecorder.h"
#include "recording/VelmoraAvatarRecorder.h"
#include "voice/SpeechRecognitionManager.h"

namespace recording_test {
namespace {

using quillfern::velmora::RecordingSequence;

constexpr double kFrame = 1.0 / 72.0;
constexpr double kBlockSeconds = 0.5;

std::string Countdown(const char* seconds) {
  return std::string("<size=0.65><color=#ff0000>00:") + seconds + "</color></size>";
}

using RecordingStep = RecordingFixture;

TEST_F(RecordingStep, StopDuringTheLeadInEndsTheAnswerAsSoonAsItBeginsWithAnEmptyAnswer) {
  PlayRecordingStep();
  ActiveScenario().numListeningWords = 7;
  ActiveScenario().recordingText = "an earlier take";
  Press("Start");
  RunFor(1.5);
  EXPECT_FALSE(At("Start Pill").ActiveInHierarchy());
  EXPECT_FALSE(At("Recording Pill").ActiveInHierarchy());
  // No stop button shows during the lead-in; the operation is what any binding of it calls.
  StepComponent().StopRecording();
  RunUntil([this] { return At("Swap Pill").ActiveInHierarchy(); });
  const auto& scenario = ActiveScenario();
  // Nothing but the fade to black lies between the start of the recording and its end.
  EXPECT_GT(scenario.responseTime, 0.0f);
  EXPECT_LT(scenario.responseTime, 1.5f);
  EXPECT_EQ(scenario.recordingText, "");
  RunUntilLogged("Used 0 listening words: ");
  EXPECT_EQ(scenario.numListeningWords, 0);
  EXPECT_FALSE(At("Recording Pill").ActiveInHierarchy());
  EXPECT_TRUE(At("Swap Pill").ActiveInHierarchy());
}

TEST_F(RecordingStep, CountdownFirstReads15At74AndAHalfSecondsAnd00InTheLastSecondAndTimeEndsTheAnswerAt90) {
  PlayRecordingStep();
  auto& step = StepComponent();
  auto* label = At("Recording Pill/Countdown").GetComponent<platform::TextLabel>();
  Press("Start");
  float firstShownAt = -1.0f;
  std::string first, last;
  while (!step.IsDoneRecording() && step.RecordingTimer() < 95.0f) {
    engine->Step();
    if (label->text.empty()) continue;
    if (firstShownAt < 0) {
      firstShownAt = step.RecordingTimer();
      first = label->text;
    }
    last = label->text;
  }
  // Shown in the frame whose timer, before that frame's time is added, passed 74.5 s.
  EXPECT_GT(firstShownAt, 74.5f);
  EXPECT_LE(firstShownAt, 74.5f + 2 * kFrame);
  EXPECT_EQ(first, Countdown("15"));
  EXPECT_EQ(last, Countdown("00"));
  ASSERT_TRUE(step.IsDoneRecording());
  EXPECT_GE(step.RecordingTimer(), 90.0f);
  EXPECT_LE(step.RecordingTimer(), 90.0f + 2 * kFrame);
}

struct HumCase {
  const char* given;
  std::vector<std::pair<double, float>> sound;  // (seconds, amplitude) played one after another
  int hums;
};

TEST_F(RecordingStep, SheHumsOnlyWhenLoudSpeechIsFollowedByTrueSilence) {
  // Amplitude 0.5 is level 50 (speech); 0.02 is level 0.08: a quiet room, never exactly zero.
  const std::vector<HumCase> cases = {
      {"speech, then digital silence", {{2.0, 0.5f}, {2.0, 0.0f}}, 1},
      {"speech, then a quiet room", {{2.0, 0.5f}, {6.0, 0.02f}}, 0},
      {"a quiet room only", {{8.0, 0.02f}}, 0},
      {"silence only", {{8.0, 0.0f}}, 0},
  };
  PlayRecordingStep();
  auto* voice = At("Office/Marla/Voice").GetComponent<platform::AudioSource>();
  StartAnswer();
  // Past the first 10 s of the recording, in silence: nothing has been said yet.
  RunFor(10.5);
  for (const HumCase& c : cases) {
    SCOPED_TRACE(c.given);
    const int before = TimesEntered("Hmm");
    double length = 0.0;
    for (const auto& [seconds, level] : c.sound) {
      Sound(seconds, level);
      length += seconds;
    }
    RunFor(length);
    EXPECT_EQ(TimesEntered("Hmm") - before, c.hums);
    if (c.hums > 0) {
      EXPECT_EQ(voice->clip, StepComponent().marlaClipHmm);
    }
    // The next case starts once a hum's own gate has closed again, in silence.
    RunFor(10.5);
  }
}

// How far, in degrees, a point 10 cm before Marla's face at rest (she faces -z) has gone down
// as her head turns from `rest` to its rotation now.
float HeadTippedDown(const platform::Node& head, const platform::Quat& rest) {
  const platform::Vec3 before = glm::conjugate(rest) * platform::Vec3(0, 0, -0.1f);
  const platform::Vec3 now = head.Rotation() * before;
  return glm::degrees(std::asin(std::clamp(-now.y / 0.1f, -1.0f, 1.0f)));
}

TEST_F(RecordingStep, HerNodAndHumTipHerOwnHeadDownAndBackWhileHerVoiceIsHers) {
  PlayRecordingStep();
  auto* marla = At("Office/Marla").GetComponent<platform::Humanoid>();
  ASSERT_TRUE(marla && marla->Bind());
  const platform::Node& head = *marla->Bone(platform::HumanBone::Head);
  RunFor(0.5);
  const platform::Quat rest = head.Rotation();
  for (const char* trigger : {RecordingSequence::ANIMATION_NOD_TRIGGER, RecordingSequence::ANIMATION_HMM_TRIGGER}) {
    SCOPED_TRACE(trigger);
    StepComponent().marlaAnimator->SetTrigger(trigger);
    float deepest = 0.0f;
    for (double t = 0; t < 1.5; t += kFrame) {
      RunFor(kFrame);
      deepest = std::max(deepest, HeadTippedDown(head, rest));
    }
    EXPECT_GT(deepest, 3.0f) << "the head tips down";
    RunFor(0.5);
    EXPECT_LT(platform::math::Angle(head.Rotation(), rest), 0.5f) << "and comes back";
  }
  EXPECT_EQ(StepComponent().marlaVoice.Get(), At("Office/Marla/Voice").GetComponent<platform::AudioSource>())
      << "her hum and closing line move her own mouth";
}

TEST_F(RecordingStep, NoHumOrNodInTheFirstTenSecondsNoTwoWithinTenSecondsAndNoNodWithinTenSecondsOfAHum) {
  // A long answer of one second of speech and one of silence, again and again: she hums at every
  // chance, and nods at random in between.
  nlohmann::json step = ReadJson("templates/steps/recording.json");
  step["root"]["components"][0]["fields"]["recordingLengthSecs"] = 900;
  WriteJson("templates/steps/recording.json", step);
  platform::Random::Seed(19);
  PlayRecordingStep();
  StartAnswer();
  const double start = Now();
  for (int i = 0; i < 440; ++i) {
    Sound(1.0, 0.5f);
    Sound(1.0, 0.0f);
  }
  RunUntil([&] { return StepComponent().IsDoneRecording(); }, 900.0);
  std::vector<double> hums, nods;
  for (const auto& [state, at] : marlaStates) {
    if (state == "Hmm") hums.push_back(at - start);
    if (state == "Nod") nods.push_back(at - start);
  }
  ASSERT_GT(hums.size(), 40u);
  ASSERT_GT(nods.size(), 3u) << "too few nods to see their gates";
  for (const auto* times : {&hums, &nods}) {
    EXPECT_GT(times->front(), 10.0);
    for (size_t i = 1; i < times->size(); ++i) EXPECT_GT((*times)[i] - (*times)[i - 1], 10.0) << i;
  }
  for (double nod : nods)
    for (double hum : hums) EXPECT_FALSE(nod >= hum && nod - hum <= 10.0) << "a nod at " << nod << " s, a hum at " << hum << " s";
}

TEST_F(RecordingStep, PhrasesUntilTheListenerGoesAfterTheFadeMakeTheAnswerLaterOnesDoNot) {
  PlayRecordingStep();
  StartAnswer();
  RunFor(1.0);
  journal->Push(true, {"Marla I hear you"});
  journal->Push(false, {"an interim guess"});
  RunFor(1.0);
  Press("Stop");
  RunFor(0.3);
  ASSERT_TRUE(At("Recording Pill").ActiveInHierarchy()) << "the fade to black should still run";
  journal->Push(true, {"  and I will help  "});
  RunUntil([&] { return !At("Recording Pill").ActiveInHierarchy(); });
  journal->Push(true, {"too late"});
  FinishAnswer();
  EXPECT_EQ(ActiveScenario().recordingText, "marla i hear you. and i will help.");
  EXPECT_EQ(quillfern::voice::SpeechRecognitionManager::Instance()->PhraseCompletedEvent.ListenerCount(), 0);
  RunUntilLogged("Used 2 listening words: help, hear, ");
  EXPECT_EQ(ActiveScenario().numListeningWords, 2);
  EXPECT_TRUE(log.Contains("RecordingText: marla i hear you. and i will help."));
}

TEST_F(RecordingStep, TheAnswerIsStoredAndWrittenAsSixteenBitPcmAsLongAsTheResponseTimeWithinOneBlock) {
  WriteEarlierTake();
  PlayRecordingStep();
  StartAnswer();
  Sound(6.0, 0.25f);
  RunFor(6.5);
  FinishAnswer();
  const auto& scenario = ActiveScenario();
  ASSERT_TRUE(scenario.recording);
  const auto decoded = platform::WavDecoder::LoadWavFile(DataFolder() + "/recording.wav");
  ASSERT_TRUE(decoded.clip) << decoded.error;
  const std::vector<std::uint8_t> file = RecordingFile();
  ASSERT_GE(file.size(), 44u);
  EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
  EXPECT_EQ(file[20] | file[21] << 8, 1) << "PCM";
  EXPECT_EQ(file[34] | file[35] << 8, 16) << "bits per sample";
  EXPECT_EQ(decoded.clip->Frequency(), 22050);
  EXPECT_EQ(decoded.clip->LengthFrames(), scenario.recording->LengthFrames());
  const double seconds = double(decoded.clip->LengthFrames()) / 22050.0;
  EXPECT_NEAR(seconds, scenario.responseTime, kBlockSeconds + 2 * kFrame);
  // The sound fed in is what was kept.
  EXPECT_NEAR(decoded.clip->Samples()[size_t(decoded.clip->LengthFrames()) / 2], 0.25f, 0.001f);
  EXPECT_EQ(Notice(), "");
}

TEST_F(RecordingStep, TheChosenBodysMotionAndEyeContactAreRecordedOverTheAnswer) {
  quillfern::velmora::AvatarManager* avatars = nullptr;
  // The body is chosen in an earlier step; the recording step takes it when its timeline starts.
  PlayRecordingStep([&] {
    ChooseAvatar("ottilie");
    avatars = quillfern::velmora::AvatarManager::Existing();
  });
  ASSERT_TRUE(avatars && avatars->activeAvatar());
  ActiveScenario().eyeTrackingTime = 99.0f;
  StartAnswer();
  RunFor(4.0);
  FinishAnswer();
  auto* recorder = StepComponent().recorder();
  ASSERT_NE(recorder, nullptr);
  EXPECT_EQ(&recorder->GetNode(), &avatars->activeAvatar()->GetNode());
  ASSERT_TRUE(recorder->recorder() && recorder->recorder()->Clip());
  EXPECT_FALSE(recorder->recorder()->IsRecording());
  const auto& keys = recorder->recorder()->Clip()->curves.front().curve.Keys();
  ASSERT_FALSE(keys.empty());
  // Sampled from the start of the answer until the answer is stored, after the fade to black.
  const auto& scenario = ActiveScenario();
  EXPECT_GT(keys.back().time, 4.0f);
  EXPECT_NEAR(keys.back().time, scenario.responseTime, 0.1f);
  EXPECT_GE(scenario.eyeTrackingTime, 0.0f);
  EXPECT_LE(scenario.eyeTrackingTime, scenario.responseTime);
  EXPECT_FALSE(avatars->activeAvatar()->GetNode().GetComponentInChildren<quillfern::velmora::EyeTracking>()->CountStareTime());
  EXPECT_FALSE(log.Contains("VelmoraAvatarRecorder not found on active Avatar!"));
  EXPECT_FALSE(log.Contains("Eye tracking component is expected on the Avatar!"));
}

TEST_F(RecordingStep, WithoutAChosenBodyTheAnswerIsStillRecordedWithoutMotion) {
  PlayRecordingStep();
  StartAnswer();
  RunFor(1.0);
  FinishAnswer();
  EXPECT_TRUE(log.Contains("VelmoraAvatarRecorder not found on active Avatar!"));
  EXPECT_TRUE(log.Contains("Eye tracking component is expected on the Avatar!"));
  EXPECT_EQ(StepComponent().recorder(), nullptr);
  EXPECT_TRUE(ActiveScenario().recording);
}

TEST_F(RecordingStep, SkippedAnswerLetsGoOfThePhrasesAndTheFullRecording) {
  PlayRecordingStep();
  StartAnswer();
  auto* recogniser = quillfern::voice::SpeechRecognitionManager::Instance();
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 1);
  EXPECT_TRUE(recogniser->KeepFullRecording());
  engine->GetInput().QueueKeyDown(platform::Key::Space);
  RunUntil([&] { return !Manager()->currentSequence() || Manager()->currentSequence() != &Step(); });
  EXPECT_EQ(recogniser->PhraseCompletedEvent.ListenerCount(), 0);
  EXPECT_FALSE(recogniser->KeepFullRecording());
}

// Bad input: the step goes on, says why in one line, and an earlier file stays as it was.

TEST_F(RecordingStep, MicrophoneGoneMidAnswerIsToldAndKeepsTheTakeUpToThereWithoutReplacingTheFile) {
  const auto earlier = WriteEarlierTake();
  PlayRecordingStep();
  StartAnswer();
  Sound(10.0, 0.25f);
  device->DisconnectAt(Now() + 3.0);
  RunFor(4.0);
  EXPECT_NE(Notice().find("The microphone went away 3 s into your answer"), std::string::npos) << Notice();
  RunFor(2.0);
  FinishAnswer();
  ASSERT_TRUE(ActiveScenario().recording);
  EXPECT_NEAR(ActiveScenario().recording->LengthFrames() / 22050.0, 3.0, 2 * kBlockSeconds);
  EXPECT_EQ(RecordingFile(), earlier);
}

struct NoMicrophoneStep : RecordingFixture {
  NoMicrophoneStep() : RecordingFixture(false) {}
};

TEST_F(NoMicrophoneStep, NoMicrophoneIsToldStoresNoAudioAndLeavesTheEarlierFile) {
  const auto earlier = WriteEarlierTake();
  PlayRecordingStep();
  StartAnswer();
  RunFor(0.5);
  EXPECT_EQ(Notice(), "No microphone was found, so this answer is not being recorded.");
  FinishAnswer();
  EXPECT_FALSE(ActiveScenario().recording);
  EXPECT_EQ(RecordingFile(), earlier);
  EXPECT_TRUE(At("Swap Pill").ActiveInHierarchy());
}

TEST_F(RecordingStep, DataFolderThatCannotBeWrittenIsToldAndTheStepGoesOn) {
  const std::string blocked = folder.Write("not-a-folder", "x") + "/data";
  platform::Paths::SetDataFolder(blocked);
  PlayRecordingStep();
  StartAnswer();
  Sound(2.0, 0.25f);
  RunFor(2.5);
  FinishAnswer();
  EXPECT_EQ(Notice().rfind("Your answer could not be saved (", 0), 0u) << Notice();
  EXPECT_EQ(Notice().back(), '.');
  EXPECT_TRUE(ActiveScenario().recording) << "the take stays for the playback";
  EXPECT_TRUE(At("Swap Pill").ActiveInHierarchy());
}

// A disk that takes no more bytes: the process may not grow a file past 4 kB, and the kernel's
// signal for it is ignored, so the write fails as on a full disk.
struct FullDisk {
  rlimit before{};
  FullDisk() {
    getrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, before.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, SIG_DFL);
  }
};

TEST_F(RecordingStep, FullDiskIsToldAndTheEarlierRecordingStaysWhole) {
  const auto earlier = WriteEarlierTake(1000);
  PlayRecordingStep();
  StartAnswer();
  Sound(3.0, 0.25f);
  RunFor(3.5);
  {
    FullDisk full;
    FinishAnswer();
  }
  EXPECT_EQ(Notice(), "Your answer could not be saved (cannot write: File too large); the earlier recording is kept.");
  EXPECT_EQ(RecordingFile(), earlier);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(DataFolder()), {}), 1) << "nothing is left beside it";
}

}  // namespace
}  // namespace recording_test
