// Loading WAV files back into clips through file URLs, refusing what is not a usable WAV file,
// and copying clips.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <optional>

#include "platform/log/Log.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Engine.h"
#include "support/TempFolder.h"
#include "voice/MediaUtils.h"
#include "voice/SavWav.h"

namespace {

using platform::AudioClip;
using platform::AudioClipPtr;

// Writes WAV files with SavWav or by hand, loads them through MediaUtils and checks what comes
// back, then checks the clip copier. Load hides the asynchronous part: it starts the loading
// routine and steps the fixture's engine until the callback has delivered, so a test can call it
// like a plain function. Refused files are checked by their log line as well as by the null clip,
// because null alone would not show that the path was reported.
class MediaUtilsTest : public ::testing::Test {
 protected:
  // Runs LoadAudioClip on `path` until it calls back; the clip it handed over (null on failure).
  AudioClipPtr Load(const std::string& path) {
    // Empty means the callback has not come yet; holding a null clip means it came and reported a
    // failure.
    std::optional<AudioClipPtr> result;
    platform::RoutineRunner::Start(MediaUtils::LoadAudioClip(path, [&](AudioClipPtr clip) { result = clip; }));
    // The file is read on the HTTP client's worker thread, in real time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < deadline) {
      engine.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(result.has_value()) << path;
    // A timeout also returns null, but the check above has failed by then, so it cannot pass for a
    // refused file.
    return result.value_or(nullptr);
  }

  testing_support::TempFolder folder;
  platform::Engine engine;
};

TEST_F(MediaUtilsTest, SavedRecordingLoadsBackEvenFromAPathThatAUrlWouldMisread) {
  const auto clip = AudioClip::FromSamples("c", {0.5f, -0.25f, 0.0f, 1.0f}, 1, 22050);
  // In a URL, '#' would start a fragment, '?' a query and '%' an escape, so the path survives only
  // if it is escaped on the way in.
  const std::string path = folder.Path() + "/take #1 100%?.wav";
  ASSERT_TRUE(SavWav::Save(path, clip, false));

  const AudioClipPtr loaded = Load(path);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->Frequency(), 22050);
  EXPECT_EQ(loaded->Channels(), 1);
  ASSERT_EQ(loaded->LengthFrames(), 4);
  // One 16-bit step of tolerance: 0.5 is stored as 16383, slightly below its exact value.
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(loaded->Samples()[i], clip->Samples()[i], 1.0f / 32767);
}

TEST_F(MediaUtilsTest, UnusableFilesAreReportedAndGiveNoClip) {
  std::uint32_t length = 0;
  const auto image = SavWav::GetWav(*AudioClip::FromSamples("c", std::vector<float>(1000, 0.5f), 1, 8000), length, false);
  // The header still announces 2000 bytes of samples, but only 500 follow it.
  const std::string truncated(reinterpret_cast<const char*>(image.data()), 44 + 500);
  struct Case {
    std::string name;
    std::string bytes;
  };
  // The 30-byte case ends inside the 44-byte header. The last case passes an explicit length of 14
  // because its literal contains zero bytes, which would otherwise end the string after "OggS".
  const Case cases[] = {
      {"empty.wav", ""},
      {"truncated.wav", truncated},
      {"header-only.wav", truncated.substr(0, 30)},
      {"text.wav", "this is not audio at all, just some words in a file"},
      {"other-format.wav", std::string("OggS\0\x02\0\0\0\0\0\0\0\0", 14) + std::string(200, 'x')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Write(c.name, c.bytes);
    platform::LogCapture log;
    EXPECT_EQ(Load(path), nullptr);
    EXPECT_TRUE(log.ContainsFragment("Failed to load audio file " + path + ", "));
    for (const auto& line : log.Lines()) {
      if (line.text.find("Failed to load") != std::string::npos) {
        EXPECT_EQ(line.level, platform::LogLevel::Warning);
      }
    }
  }
  platform::LogCapture log;
  EXPECT_EQ(Load(folder.Path() + "/missing.wav"), nullptr);
  EXPECT_TRUE(log.ContainsFragment("Failed to load audio file " + folder.Path() + "/missing.wav, "));
}

TEST_F(MediaUtilsTest, CopyIsIndependentAndNamedForItsSource) {
  const auto clip = AudioClip::FromSamples("answer", {0.1f, 0.2f, 0.3f, 0.4f}, 2, 16000);
  const AudioClipPtr copy = MediaUtils::CopyAudioClip(clip);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Name(), "answer_copy");
  EXPECT_EQ(copy->LengthFrames(), 2);
  EXPECT_EQ(copy->Channels(), 2);
  EXPECT_EQ(copy->Frequency(), 16000);
  EXPECT_EQ(copy->Samples(), clip->Samples());
  // If both clips shared one buffer, this write would show up in the source's first sample.
  copy->MutableSamples()[0] = 0.9f;
  EXPECT_FLOAT_EQ(clip->Samples()[0], 0.1f);
}

TEST_F(MediaUtilsTest, CopyOfNothingLogsAndGivesNothing) {
  platform::LogCapture log;
  EXPECT_EQ(MediaUtils::CopyAudioClip(nullptr), nullptr);
  ASSERT_EQ(log.Count("Source AudioClip is null!"), 1);
  EXPECT_EQ(log.Lines().back().level, platform::LogLevel::Error);
}

}  // namespace
