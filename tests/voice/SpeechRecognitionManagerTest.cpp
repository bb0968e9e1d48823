// The recogniser manager against a scripted client and a file-fed microphone: when it listens,
// what it hands the client, what it publishes, its level, full recording, debug log and errors.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/audio/Microphone.h"
#include "platform/audio/MicrophoneFileDevice.h"
#include "platform/log/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/settings/Paths.h"
#include "platform/settings/Settings.h"
#include "platform/time/Time.h"
#include "platform/speech/SpeechService.h"
#include "support/TempFolder.h"
#include "voice/ScriptedSpeechToText.h"
#include "voice/SpeechRecognitionManager.h"

namespace {

using platform::AudioClip;
using platform::AudioClipPtr;
using platform::speech::SpeechBackend;
using platform::speech::SpeechService;
using quillfern::voice::SpeechRecognitionManager;
using quillfern::voice::Verbosity;
using testing_support::ScriptedSpeechToText;
using testing_support::SpeechJournal;

// Drives the recogniser manager one simulated frame at a time, with a fed microphone at one end
// and a scripted client at the other. Audio goes from the device into a one-second ring, and each
// completed half is handed to the client, whose journal the tests read. Results travel the other
// way: a test pushes them through the journal and the manager publishes them to its listeners.
// Having a listener is what makes the manager listen, and a change takes effect at the next frame
// tick, so tests step the engine after subscribing or unsubscribing. Most tests first let the
// client be created and settle.
constexpr int kRate = 22050;
// 11025 samples, half a second: the size of the blocks handed to the client and the unit in which
// the full recording grows.
constexpr int kHalf = kRate / 2;

// A mono clip at the recogniser's rate whose sample i is value(i).
template <class F>
AudioClipPtr MakeClip(double seconds, F value) {
  // The length is cut to whole samples; 0.5 seconds gives 11025.
  std::vector<float> samples(size_t(seconds * kRate));
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = value(i);
  return AudioClip::FromSamples("fed", std::move(samples), 1, kRate);
}

// The environment belongs to the whole process, so values from the calling shell or from an
// earlier test would otherwise reach the manager.
void ClearDeploymentEnvironment() {
  for (const char* name : {"VELMORA_STT_APIKEY", "VELMORA_STT_URL", "VELMORA_STT_MODEL", "VELMORA_IAM_URL"})
    ::unsetenv(name);
}

// Holds one manager, made on first use, so that a test can change the journal, the settings or the
// device before the manager's first frame. The backend and factory are process-wide, which is why
// TearDown puts them back.
class RecogniserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::Paths::SetDataFolder(data.Path());
    platform::Settings::Reload();
    ClearDeploymentEnvironment();
    SpeechService::SetBackend(SpeechBackend::Local);
    // Has to be in place before the manager's first frames, because its creation routine gets the
    // client through this factory.
    SpeechService::SetFactory(ScriptedSpeechToText::Factory(journal));
  }
  void TearDown() override {
    SpeechService::SetFactory({});
    SpeechService::SetBackend(SpeechBackend::Local);
  }

  // Later calls return the same manager, so Subscribe can be used with or without Settled before
  // it.
  SpeechRecognitionManager& Manager() {
    if (!manager) manager = &engine.CreateScene("Test").CreateRoot("Recogniser").AddComponent<SpeechRecognitionManager>();
    return *manager;
  }
  // Starts the manager and waits until the creation routine has made the client and switched off.
  SpeechRecognitionManager& Settled() {
    Manager();
    // The client is switched off about one second after it is made, so 1.5 seconds leaves some
    // room. A listener added sooner would see capture stop and start again.
    engine.RunFor(1.5);
    return *manager;
  }
  void Subscribe() {
    Manager().PhraseCompletedEvent.AddListener({this, 0}, [this](const std::string& p) { phrases.push_back(p); });
  }
  // Uses the same key as Subscribe; the key, not the callback, identifies the listener to remove.
  void Unsubscribe() { Manager().PhraseCompletedEvent.RemoveListener({this, 0}); }
  bool MicrophoneOn() const { return microphone.IsRecording(""); }

  testing_support::TempFolder data;
  platform::Engine engine;
  platform::Microphone microphone;
  platform::MicrophoneFileDevice& device = microphone.AddDevice<platform::MicrophoneFileDevice>("Test microphone");
  // Shared with the client, which the engine's scene owns. The engine is declared earlier and so
  // destroyed later than this member, and the client's own pointer keeps the journal alive until
  // then.
  std::shared_ptr<SpeechJournal> journal = std::make_shared<SpeechJournal>();
  SpeechRecognitionManager* manager = nullptr;
  std::vector<std::string> phrases;
};

TEST_F(RecogniserTest, NoListenerNeverOpensTheMicrophone) {
  Manager();
  // The false result means that neither the device nor the stream was on at any check in four
  // seconds. The created flag below proves that the routine did run, so the silence is not just a
  // manager that never started.
  EXPECT_FALSE(engine.RunUntil([&] { return MicrophoneOn() || journal->listening; }, 4.0));
  EXPECT_TRUE(journal->created);
  EXPECT_FALSE(manager->Active());
}

// Adding or removing a listener changes nothing by itself. The manager notices the new count in
// its own frame, which is why each change is checked once before the step and once after it.
TEST_F(RecogniserTest, StartsAndStopsAtTheNextFrameTickAfterTheListenerCountChanges) {
  Settled();
  Subscribe();
  EXPECT_FALSE(MicrophoneOn());
  engine.Step();
  EXPECT_TRUE(MicrophoneOn());
  EXPECT_TRUE(journal->listening);
  EXPECT_TRUE(manager->Active());
  EXPECT_EQ(manager->DebugInfo().back(), "Started recording");

  engine.RunFor(1.0);
  Unsubscribe();
  EXPECT_TRUE(MicrophoneOn());
  engine.Step();
  EXPECT_FALSE(MicrophoneOn());
  EXPECT_FALSE(journal->listening);
  EXPECT_FALSE(manager->Active());
  EXPECT_EQ(manager->DebugInfo().back(), "Stopped recording");
}

TEST_F(RecogniserTest, ListenerBeforeTheClientExistsCapturesAndRestartsWithTheClientConfigured) {
  // Holds the creation routine back, so the listener is there before any client.
  journal->canAuthenticate = false;
  Subscribe();
  engine.RunFor(2.0);
  // Capture runs without a client while the authenticator has no token yet.
  EXPECT_TRUE(MicrophoneOn());
  EXPECT_FALSE(journal->created);
  journal->canAuthenticate = true;
  engine.Step();
  ASSERT_TRUE(journal->created);
  // Together with the 0.2 seconds below, this brackets the one-second settling time: no start
  // after 0.9 s, exactly one by 1.1 s. A stream opened right after creation would show up here as
  // an early start.
  engine.RunFor(0.9);
  EXPECT_EQ(journal->starts, 0);
  engine.RunFor(0.2);
  // Switched off once the client had settled, and on again at the following frame tick.
  EXPECT_EQ(journal->starts, 1);
  EXPECT_TRUE(journal->listening);
  EXPECT_TRUE(MicrophoneOn());
  const auto& s = journal->settings;
  EXPECT_EQ(s.model, "en-US_BroadbandModel");
  EXPECT_TRUE(s.silenceDetection && s.wordConfidence && s.timestamps && s.interimResults && s.smartFormatting);
  EXPECT_FLOAT_EQ(s.silenceThreshold, 0.01f);
  EXPECT_EQ(s.maxAlternatives, 1);
  EXPECT_EQ(s.inactivityTimeout, -1);
  EXPECT_FALSE(s.profanityFilter || s.speakerLabels);
  EXPECT_FALSE(s.wordAlternativesThreshold.has_value());
  EXPECT_TRUE(s.streamMultipart);
  engine.RunFor(1.0);
  EXPECT_FALSE(journal->blocks.empty());
}

TEST_F(RecogniserTest, DeploymentSettingsGiveTheModelAndServiceUrl) {
  ::setenv("VELMORA_STT_MODEL", "en-GB_Multimedia", 1);
  // The model comes from the environment and the address from the stored settings, so both sources
  // are covered. They are set before the manager exists, in time for the client's creation.
  platform::Settings::SetString("speech.url", "http://127.0.0.1:9/stt");
  Settled();
  Subscribe();
  engine.Step();
  EXPECT_EQ(journal->settings.model, "en-GB_Multimedia");
  EXPECT_EQ(journal->serviceUrl, "http://127.0.0.1:9/stt");
  // Tests outside this fixture do not go through its SetUp, so the variable must not outlive this
  // one.
  ClearDeploymentEnvironment();
}

// In 2.2 seconds four halves are completed, the last at 2.0 s. The ramp repeats every 1000
// samples, which does not divide 11025, so neighbouring blocks start at different values: block 1
// starts at 11025 % 1000 = 25, or 0.025. A repeated, skipped or swapped block therefore fails the
// comparison.
TEST_F(RecogniserTest, HandsTheClientEveryCompletedHalfOfTheRing) {
  Settled();
  Subscribe();
  engine.Step();
  // A ramp, so that every block shows where in the input it came from.
  device.Feed(MakeClip(3.0, [](size_t i) { return float(i % 1000) / 1000.0f; }));
  engine.RunFor(2.2);
  ASSERT_GE(journal->blocks.size(), 4u);
  for (size_t b = 0; b < 4; ++b) {
    const auto& block = journal->blocks[b];
    ASSERT_EQ(block.clip->LengthFrames(), kHalf);
    EXPECT_EQ(block.clip->Frequency(), kRate);
    EXPECT_EQ(block.clip->Name(), "Recording");
    // Each block spans at least ten whole ramps, so its peak is the ramp's top value, 0.999.
    EXPECT_FLOAT_EQ(block.maxLevel, 0.999f);
    // The feed started in the frame the device opened, so frame 0 of the ring is its sample 0.
    for (size_t i = 0; i < size_t(kHalf); i += 997)
      EXPECT_FLOAT_EQ(block.clip->Samples()[i], float((b * kHalf + i) % 1000) / 1000.0f) << "block " << b << " frame " << i;
  }
}

TEST_F(RecogniserTest, FinalPhrasesArePublishedTrimmedLowerCasedAndQuotedInTheDebugLog) {
  Settled();
  Subscribe();
  engine.Step();
  // Two alternatives in one final result come out as a single phrase, with one event and one log
  // entry.
  journal->Push(true, {"  Hello ", "MARLA  "});
  ASSERT_EQ(phrases.size(), 1u);
  EXPECT_EQ(phrases[0], "hello marla");
  EXPECT_EQ(manager->DebugInfo().back(), "\"hello marla\"");
}

TEST_F(RecogniserTest, InterimResultsAreNeverPublished) {
  Settled();
  Subscribe();
  engine.Step();
  // Compared after the push, since an interim result must not reach the debug log either.
  const size_t logged = manager->DebugInfo().size();
  journal->Push(false, {"hello mar"});
  EXPECT_TRUE(phrases.empty());
  EXPECT_EQ(manager->DebugInfo().size(), logged);
}

// The verbose diagnostics of one run: device, every alternative, keyword and word alternative of a
// result, and an error, each under its tag and in its exact form.
std::vector<std::string> VerboseLines(Verbosity verbosity, SpeechRecognitionManager& manager, platform::Engine& engine,
                                      SpeechJournal& journal) {
  // Set before the manager's first frames, and the capture opened before the listener is added,
  // because the device line is written when recording starts.
  manager.verbosity = verbosity;
  platform::LogCapture log;
  engine.RunFor(1.5);
  // The callback does nothing; it is there because the manager records only while someone listens.
  manager.PhraseCompletedEvent.AddListener({&manager, 0}, [](const std::string&) {});
  engine.Step();
  platform::speech::SpeechRecognitionResult result;
  result.final = true;
  // 0.934 checks that a transcript's confidence is printed with two decimals, as 0.93. The word
  // alternative of 0.125 below is printed in full, so the two formats differ.
  result.alternatives = {{"Hello Marla", 0.934, {}, {}}, {"hello marla's", 0.5, {}, {}}};
  result.keywordsResult = {{"marla", "marla", 1.5, 2.25, 0.87}};
  result.wordAlternatives = {{1.5, 2.25, {{"marla", 0.8}, {"marlow", 0.125}}}};
  journal.Push(false, {"hello mar"});
  journal.Deliver({0, {result}});
  // Comes last because an error ends the stream and switches the manager off.
  journal.Fail("stream closed");
  // Keeps the manager's own diagnostics in the order they were logged and drops other lines, such
  // as those of the engine.
  std::vector<std::string> lines;
  for (const auto& line : log.Lines())
    if (line.text.find("devices:") != std::string::npos || line.text.rfind("[InternalOnRecognize", 0) == 0 ||
        line.text.rfind("[ExampleStreaming.OnError()]", 0) == 0)
      lines.push_back(line.text);
  return lines;
}

TEST_F(RecogniserTest, VerboseDiagnosticsUseTheirTagsAndExactLines) {
  const std::vector<std::string> expected = {
      "[ExampleStreaming.RecordingHandler()] devices: Test microphone",
      "[InternalOnRecognize: ] hello mar (Interim, 0.90)\n",
      "[InternalOnRecognize: ] Hello Marla (Final, 0.93)\n",
      "[InternalOnRecognize: ] hello marla's (Final, 0.50)\n",
      "[InternalOnRecognize:] keyword: marla, confidence: 0.87, start time: 1.5, end time: 2.25",
      "[InternalOnRecognize:] Word alternatives found. Start time: 1.5 | EndTime: 2.25",
      "[InternalOnRecognize:] \t word: marla | confidence: 0.8",
      "[InternalOnRecognize:] \t word: marlow | confidence: 0.125",
      "[ExampleStreaming.OnError()] Error! stream closed",
  };
  // Whole vectors are compared, so a missing line, a different order or a lost trailing newline
  // fails.
  EXPECT_EQ(VerboseLines(Verbosity::Verbose, Manager(), engine, *journal), expected);
}

TEST_F(RecogniserTest, WithoutVerbosityNoDiagnosticsAreLogged) {
  EXPECT_TRUE(VerboseLines(Verbosity::None, Manager(), engine, *journal).empty());
}

// The oldest entry goes first: after ten phrases, entries 4 to 9 remain, and "Started recording"
// has dropped out along with phrases 0 to 3.
TEST_F(RecogniserTest, DebugLogHoldsAtMostSixEntries) {
  Settled();
  Subscribe();
  engine.Step();
  for (int i = 0; i < 10; ++i) {
    journal->Push(true, {"phrase " + std::to_string(i)});
    EXPECT_LE(manager->DebugInfo().size(), 6u);
  }
  EXPECT_EQ(manager->DebugInfo().size(), 6u);
  EXPECT_EQ(manager->DebugInfo().front(), "\"phrase 4\"");
  EXPECT_EQ(manager->DebugInfo().back(), "\"phrase 9\"");
}

// At 22050 samples a second and 72 frames a second, a step adds about 306 samples. One step after
// the start is below the 400-sample window and two steps, about 612, are above it. The input is
// constant, so the level does not depend on where the window lies: 0.25 * 200 = 50.
TEST_F(RecogniserTest, LevelIsZeroWhenNotRecordingAndDuringTheFirst400Frames) {
  Settled();
  device.Feed(MakeClip(5.0, [](size_t) { return 0.5f; }));
  EXPECT_EQ(manager->GetLevel(), 0.0f);
  Subscribe();
  engine.Step();
  // One frame after the start: 306 frames captured, fewer than the window.
  engine.Step();
  ASSERT_LT(microphone.GetPosition(""), 400);
  EXPECT_EQ(manager->GetLevel(), 0.0f);
  engine.Step();
  ASSERT_GE(microphone.GetPosition(""), 400);
  EXPECT_FLOAT_EQ(manager->GetLevel(), 0.5f * 0.5f * 200.0f);
  Unsubscribe();
  engine.Step();
  EXPECT_EQ(manager->GetLevel(), 0.0f);
}

TEST_F(RecogniserTest, KeepFullRecordingWhileListeningCreatesTheNinetySecondClipAtOnce) {
  Settled();
  Subscribe();
  engine.Step();
  ASSERT_EQ(manager->FullRecording(), nullptr);
  // No step follows: the clip must be there when the call returns, not at the next tick. It holds
  // 90 * 22050 = 1984500 frames.
  manager->SetKeepFullRecording(true);
  ASSERT_NE(manager->FullRecording(), nullptr);
  EXPECT_EQ(manager->FullRecording()->Name(), "fullRecording");
  EXPECT_EQ(manager->FullRecording()->LengthFrames(), 90 * kRate);
  EXPECT_EQ(manager->FullRecording()->Frequency(), kRate);
}

// Audio is copied a completed half at a time. Recording is on until 2.2 s, which takes halves 1 to
// 4, and off until 3.2 s, while halves 5 and 6 are completed. Half 7 is completed at 3.5 s and is
// taken whole, although it began at 3.0 s with recording still off. Half 9 would be completed only
// at 4.5 s, after the run ends at 4.4 s, so the clip is still zero from position 6 * kHalf.
TEST_F(RecogniserTest, FullRecordingTurnedOnAgainKeepsWritingAfterItsOffset) {
  Settled();
  Subscribe();
  engine.Step();
  // Each half second of input has its own value: 0.1 for the first, 0.2 for the second...
  device.Feed(MakeClip(6.0, [](size_t i) { return 0.1f * float(i / kHalf + 1); }));
  manager->SetKeepFullRecording(true);
  const AudioClipPtr clip = manager->FullRecording();
  engine.RunFor(2.2);
  manager->SetKeepFullRecording(false);
  engine.RunFor(1.0);
  manager->SetKeepFullRecording(true);
  engine.RunFor(1.2);
  ASSERT_EQ(manager->FullRecording(), clip);
  // Halves 1-4 went in while on, 5 and 6 were skipped, 7 and 8 follow straight after.
  const auto& s = clip->Samples();
  EXPECT_FLOAT_EQ(s[0], 0.1f);
  EXPECT_FLOAT_EQ(s[size_t(4 * kHalf) - 1], 0.4f);
  EXPECT_FLOAT_EQ(s[size_t(4 * kHalf)], 0.7f);
  EXPECT_FLOAT_EQ(s[size_t(6 * kHalf) - 1], 0.8f);
  EXPECT_EQ(s[size_t(6 * kHalf)], 0.0f);
}

// The first second is 0.25 and the rest 0.5, so a recording that wrapped round to its start would
// lose the 0.25 at the front. Ninety seconds hold 180 halves; at least 185 blocks at the client
// show that a full clip does not stop the audio going there.
TEST_F(RecogniserTest, FullRecordingKeepsItsFirstNinetySecondsAndIsNeverWrittenPastItsEnd) {
  Manager();
  engine.RunFor(1.5);
  manager->SetKeepFullRecording(true);
  Subscribe();
  engine.Step();
  device.Feed(MakeClip(95.0, [](size_t i) { return i < size_t(kRate) ? 0.25f : 0.5f; }));
  engine.RunFor(95.0);
  const AudioClipPtr clip = manager->FullRecording();
  ASSERT_EQ(clip->LengthFrames(), 90 * kRate);
  EXPECT_FLOAT_EQ(clip->Samples().front(), 0.25f);
  EXPECT_FLOAT_EQ(clip->Samples().back(), 0.5f);
  EXPECT_GE(journal->blocks.size(), 185u);
  // Turning it on again while full changes nothing.
  manager->SetKeepFullRecording(true);
  EXPECT_EQ(manager->FullRecording(), clip);
}

TEST_F(RecogniserTest, EachCaptureStartsSilentInTheFullRecordingBeforeItUnlessThatIsStillHeld) {
  Settled();
  manager->SetKeepFullRecording(true);
  Subscribe();
  engine.Step();
  device.Feed(MakeClip(2.0, [](size_t) { return 0.5f; }));
  engine.RunFor(2.2);
  Unsubscribe();
  engine.Step();
  // A raw pointer on purpose: holding a shared one would count as someone still using the clip,
  // and the manager would then make a new one for the next take.
  const AudioClip* first = manager->FullRecording().get();
  ASSERT_NE(first, nullptr);
  ASSERT_FLOAT_EQ(first->Samples()[size_t(kRate)], 0.5f);

  Subscribe();
  engine.Step();
  EXPECT_EQ(manager->FullRecording().get(), first) << "the second take is written into the first one's clip";
  device.Feed(MakeClip(1.0, [](size_t) { return 0.25f; }));
  engine.RunFor(1.2);
  Unsubscribe();
  engine.Step();
  // Now a shared pointer is held, which is what forces the next capture into a clip of its own.
  // The second take filled just one second, so a sample shortly after that point would still be
  // 0.5 if the first take had not been cleared.
  const AudioClipPtr second = manager->FullRecording();
  EXPECT_FLOAT_EQ(second->Samples()[0], 0.25f);
  EXPECT_EQ(second->Samples()[size_t(kRate) + 10], 0.0f) << "nothing of the first take is left after the second";
  EXPECT_EQ(second->LengthFrames(), 90 * kRate);

  Subscribe();
  engine.Step();
  EXPECT_NE(manager->FullRecording(), second) << "a recording someone still holds is never written again";
  EXPECT_FLOAT_EQ(second->Samples()[0], 0.25f);
}

TEST_F(RecogniserTest, DisconnectedMicrophoneIsLoggedAndNothingElseBreaks) {
  Settled();
  Subscribe();
  engine.Step();
  platform::LogCapture log;
  // An absolute simulated time, so the present time is added to lose the device 1.2 seconds into
  // the capture.
  device.DisconnectAt(platform::Time::GameTimeExact() + 1.2);
  engine.RunFor(2.0);
  EXPECT_EQ(log.Count("[ExampleStreaming.RecordingHandler()] Microphone disconnected."), 1);
  EXPECT_FALSE(MicrophoneOn());
  EXPECT_EQ(manager->GetLevel(), 0.0f);
  EXPECT_EQ(manager->DebugInfo().back(), "Stopped recording");
  // The stream stays open: results of audio already sent still arrive.
  EXPECT_TRUE(journal->listening);
  journal->Push(true, {"still here"});
  EXPECT_EQ(phrases, std::vector<std::string>{"still here"});
  // A listener is still subscribed during this extra second, so a manager that kept noticing the
  // loss would log the message again.
  engine.RunFor(1.0);
  EXPECT_EQ(log.Count("[ExampleStreaming.RecordingHandler()] Microphone disconnected."), 1);
  for (const auto& line : log.Lines()) EXPECT_NE(line.level, platform::LogLevel::Warning) << line.text;
}

// The switch-off happens inside the error callback, before a frame has passed. The listener is
// still there, so the next tick opens the microphone and a second stream, which the count of two
// starts confirms.
TEST_F(RecogniserTest, ClientErrorSwitchesOffAndTheNextFrameTickSwitchesOnAgain) {
  Settled();
  Subscribe();
  engine.Step();
  journal->Fail("connection lost");
  EXPECT_FALSE(MicrophoneOn());
  EXPECT_FALSE(manager->Active());
  EXPECT_EQ(manager->DebugInfo().back(), "Error occurred: connection lost");
  engine.Step();
  EXPECT_TRUE(MicrophoneOn());
  EXPECT_TRUE(journal->listening);
  EXPECT_EQ(journal->starts, 2);
}

// Phrases are kept per owner, and the two integers serve only as distinct addresses. A phrase
// wanted by both owners is sent once and stays while one of them still wants it. A phrase added
// before the client exists reaches it when it is made, and a removal that changes nothing sends
// nothing.
TEST_F(RecogniserTest, ExpectedPhrasesReachTheClientWhenTheyChange) {
  int dialog = 0;
  int button = 0;
  Manager().AddExpectedPhrase(&dialog, "i am ready");
  engine.RunFor(1.5);
  ASSERT_FALSE(journal->expectedPhrases.empty());
  EXPECT_EQ(journal->expectedPhrases.back(), std::vector<std::string>{"i am ready"});
  manager->AddExpectedPhrase(&button, "hello marla");
  manager->AddExpectedPhrase(&dialog, "hello marla");
  EXPECT_EQ(journal->expectedPhrases.back(), (std::vector<std::string>{"i am ready", "hello marla"}));
  manager->RemoveExpectedPhrases(&dialog);
  EXPECT_EQ(journal->expectedPhrases.back(), std::vector<std::string>{"hello marla"});
  const size_t calls = journal->expectedPhrases.size();
  manager->RemoveExpectedPhrases(&dialog);
  EXPECT_EQ(journal->expectedPhrases.size(), calls);
}

TEST_F(RecogniserTest, PingListensForThreeSecondsFiveSecondsAfterStart) {
  Manager().pingMicrophoneOnStart = true;
  engine.RunFor(4.9);
  EXPECT_FALSE(MicrophoneOn());
  engine.RunFor(0.2);
  EXPECT_TRUE(MicrophoneOn());
  engine.RunFor(2.7);
  EXPECT_TRUE(MicrophoneOn());
  engine.RunFor(0.4);
  EXPECT_FALSE(MicrophoneOn());
  EXPECT_EQ(manager->PhraseCompletedEvent.ListenerCount(), 0);
}

TEST_F(RecogniserTest, DestroyedManagerReleasesTheMicrophone) {
  Settled();
  Subscribe();
  engine.Step();
  ASSERT_TRUE(MicrophoneOn());
  // The fixture's manager pointer must not be used after this. The last second of frames shows
  // that no routine or device callback still needs the destroyed manager.
  platform::Destroy(&manager->GetNode());
  engine.Step();
  EXPECT_FALSE(MicrophoneOn());
  EXPECT_FALSE(journal->listening);
  engine.RunFor(1.0);
}

// Runs the base SetUp first and then replaces the scripted factory and the local backend; in the
// other order the base would put the scripted client back. The inherited TearDown restores the
// local backend.
class RecogniserWithoutKeyTest : public RecogniserTest {
 protected:
  void SetUp() override {
    RecogniserTest::SetUp();
    SpeechService::SetFactory({});
    SpeechService::SetBackend(SpeechBackend::Watson);
  }
};

TEST_F(RecogniserWithoutKeyTest, CloudServiceWithoutKeyLogsAndMakesNoClientButCaptureStillWorks) {
  platform::LogCapture log;
  Settled();
  EXPECT_TRUE(log.Contains("Please provide IAM ApiKey for the service."));
  EXPECT_EQ(manager->Service(), nullptr);
  device.Feed(MakeClip(3.0, [](size_t) { return 0.5f; }));
  Subscribe();
  engine.RunFor(1.0);
  EXPECT_TRUE(MicrophoneOn());
  // Capture and level do not depend on a client: 0.5 * 0.5 * 200 = 50.
  EXPECT_FLOAT_EQ(manager->GetLevel(), 50.0f);
}

TEST_F(RecogniserWithoutKeyTest, TheKeyIsNeverLogged) {
  ::setenv("VELMORA_STT_APIKEY", "key-that-must-stay-secret", 1);
  ::setenv("VELMORA_IAM_URL", "http://127.0.0.1:1/identity/token", 1);
  ::setenv("VELMORA_STT_URL", "http://127.0.0.1:1/stt", 1);
  // Opened before the manager exists, so the search also covers what is logged while it reads the
  // key and asks for a token.
  platform::LogCapture log;
  Settled();
  Subscribe();
  engine.RunFor(1.0);
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find("key-that-must-stay-secret"), std::string::npos) << line.text;
  EXPECT_EQ(manager->Service(), nullptr);  // no token from a closed port
  ClearDeploymentEnvironment();
}

}  // namespace
