// The WAV writer: the file image byte for byte, the 16-bit conversion, the file name rules and
// how the file lands on disk (complete, private, replacing the previous one).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/audio/WavDecoder.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "support/FileSizeLimit.h"
#include "support/TempFolder.h"
#include "voice/SavWav.h"

namespace {

using platform::AudioClip;

// Checks the WAV writer at two levels: GetWav's bytes in memory, and the files that Save leaves on
// disk. The small readers take little-endian numbers and four-letter tags out of the image at
// fixed offsets, with the samples starting at byte 44. The file tests point the data folder at a
// temporary one, because names without a root are resolved against it. They then compare contents,
// permissions and the number of directory entries, so that a leftover or half-written file is
// noticed.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, size_t at) {
  return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
         std::uint32_t(bytes[at + 3]) << 24;
}
std::uint16_t U16(const std::vector<std::uint8_t>& bytes, size_t at) {
  return std::uint16_t(bytes[at] | bytes[at + 1] << 8);
}
// The length is given because a tag in the image has no terminating zero.
std::string Tag(const std::vector<std::uint8_t>& bytes, size_t at) {
  return std::string(reinterpret_cast<const char*>(&bytes[at]), 4);
}
// A file that cannot be opened gives an empty vector, so a comparison with real contents still
// fails.
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SavWavTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::Paths::SetDataFolder(data.Path()); }
  testing_support::TempFolder data;
};

// One channel of 16000 frames at two bytes each makes 32000 data bytes, and 32044 with the header.
// The RIFF size leaves out the first eight bytes, hence 32036. The byte rate is 8000 * 1 * 2 =
// 16000, and one frame takes 2 bytes.
TEST_F(SavWavTest, HeaderOfAMonoEightKilohertzClipOfSixteenThousandFrames) {
  AudioClip clip("voice", 16000, 1, 8000);
  std::uint32_t length = 0;
  const auto bytes = SavWav::GetWav(clip, length, false);

  EXPECT_EQ(bytes.size(), 32044u);
  EXPECT_EQ(length, 32044u);
  EXPECT_EQ(Tag(bytes, 0), "RIFF");
  EXPECT_EQ(U32(bytes, 4), 32036u);
  EXPECT_EQ(Tag(bytes, 8), "WAVE");
  EXPECT_EQ(Tag(bytes, 12), "fmt ");
  EXPECT_EQ(U32(bytes, 16), 16u);
  EXPECT_EQ(U16(bytes, 20), 1u);
  EXPECT_EQ(U16(bytes, 22), 1u);
  EXPECT_EQ(U32(bytes, 24), 8000u);
  EXPECT_EQ(U32(bytes, 28), 16000u);
  EXPECT_EQ(U16(bytes, 32), 2u);
  EXPECT_EQ(U16(bytes, 34), 16u);
  EXPECT_EQ(Tag(bytes, 36), "data");
  EXPECT_EQ(U32(bytes, 40), 32000u);
}

// Samples are clamped to -1..1, scaled by 32767 and cut toward zero. 0.00002 * 32767 is 0.655,
// which rounding would turn into 1 but truncation stores as 0. The clamp turns -3.5 into -32767,
// so it does not wrap around to some other value.
TEST_F(SavWavTest, SamplesBecomeSixteenBitTruncatedTowardZero) {
  struct Case {
    float sample;
    std::int16_t stored;
  };
  const Case cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {0.49999f, 16383}, {-0.49999f, -16383}, {0.0f, 0},
                        {0.00002f, 0},   {-0.00002f, 0},  {2.0f, 32767},     {-3.5f, -32767}};
  std::vector<float> samples;
  for (const Case& c : cases) {
    EXPECT_EQ(SavWav::ToInt16(c.sample), c.stored) << c.sample;
    samples.push_back(c.sample);
  }
  const auto clip = AudioClip::FromSamples("s", samples, 1, 8000);
  std::uint32_t length = 0;
  const auto bytes = SavWav::GetWav(*clip, length, false);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(std::int16_t(U16(bytes, 44 + 2 * i)), cases[i].stored) << "sample " << i << " in the file";
}

// Two values go at the front, since 0.00001 also counts as silent, and two at the back; the zero
// between the loud samples stays. Three samples remain, so length is 50 while the vector still has
// 58 bytes. A caller must therefore write length bytes, not the vector's whole size.
TEST_F(SavWavTest, TrimDropsSilentValuesAtBothEndsButKeepsTheBufferSize) {
  const auto clip = AudioClip::FromSamples("t", {0.0f, 0.00001f, 0.5f, 0.0f, -0.5f, 0.0f, 0.0f}, 1, 8000);
  std::uint32_t length = 0;
  const auto bytes = SavWav::GetWav(*clip, length, true);
  EXPECT_EQ(bytes.size(), 44u + 2 * 7);
  EXPECT_EQ(length, 44u + 2 * 3);
  EXPECT_EQ(U32(bytes, 4), length - 8);
  EXPECT_EQ(U32(bytes, 40), 6u);
  EXPECT_EQ(std::int16_t(U16(bytes, 44)), 16383);
  EXPECT_EQ(std::int16_t(U16(bytes, 46)), 0);
  EXPECT_EQ(std::int16_t(U16(bytes, 48)), -16383);
}

// Three frames of two channels at two bytes make 12 data bytes. A frame takes 4 bytes, so the byte
// rate is 11025 * 4, and 0.25 * 32767 = 8191.75 is stored as 8191.
TEST_F(SavWavTest, StereoClipIsWrittenWholeAndInterleaved) {
  const auto clip = AudioClip::FromSamples("s", {0.5f, -0.5f, 1.0f, -1.0f, 0.0f, 0.25f}, 2, 11025);
  std::uint32_t length = 0;
  const auto bytes = SavWav::GetWav(*clip, length, false);
  EXPECT_EQ(length, 44u + 12u);
  EXPECT_EQ(U16(bytes, 22), 2u);
  EXPECT_EQ(U32(bytes, 28), 11025u * 4);
  EXPECT_EQ(U16(bytes, 32), 4u);
  EXPECT_EQ(U32(bytes, 40), 12u);
  const std::int16_t expected[] = {16383, -16383, 32767, -32767, 0, 8191};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(std::int16_t(U16(bytes, 44 + 2 * i)), expected[i]) << "value " << i;
}

TEST_F(SavWavTest, FileNameGetsTheEndingUnlessItHasItInAnyCase) {
  struct Case {
    std::string given;
    std::string written;
  };
  // Only the final ending counts: "take.wav.bak" still gets one, and "takewav" has no dot. The
  // folder in "sub/take" does not exist beforehand, so Save has to create it.
  const Case cases[] = {{"take", "take.wav"},         {"take.wav", "take.wav"},     {"TAKE.WAV", "TAKE.WAV"},
                        {"Take.Wav", "Take.Wav"},     {"take.wav.bak", "take.wav.bak.wav"},
                        {"sub/take", "sub/take.wav"}, {"takewav", "takewav.wav"}};
  const auto clip = AudioClip::FromSamples("c", {0.25f, -0.25f}, 1, 8000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    // A fresh capture for each case matters because "take" and "take.wav" both write take.wav: for
    // the second, the file already exists and only the log shows the new save.
    platform::LogCapture log;
    ASSERT_TRUE(SavWav::Save(c.given, clip, false));
    const auto path = std::filesystem::path(data.Path()) / c.written;
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(log.Contains("WAV recording path: " + path.string()));
  }
}

TEST_F(SavWavTest, RootedNameIsUsedAsItIs) {
  testing_support::TempFolder elsewhere;
  // "deeper" is missing as well, so folders are also created below a rooted path.
  const std::string target = elsewhere.Path() + "/deeper/answer.wav";
  ASSERT_TRUE(SavWav::Save(target, AudioClip::FromSamples("c", {0.5f}, 1, 8000), false));
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data.Path()) / "deeper"));
}

TEST_F(SavWavTest, SavedFileIsPrivateCompleteAndReadsBack) {
  const auto first = AudioClip::FromSamples("c", std::vector<float>(8000, 0.5f), 1, 8000);
  // Much shorter than the first clip, so writing over the old file without cutting it would leave
  // old samples at the end and break the byte comparison.
  const auto second = AudioClip::FromSamples("c", {0.25f, -0.25f, 0.75f}, 1, 22050);
  ASSERT_TRUE(SavWav::Save("recording.wav", first, false));
  ASSERT_TRUE(SavWav::Save("recording.wav", second, false));

  const auto path = std::filesystem::path(data.Path()) / "recording.wav";
  std::uint32_t length = 0;
  EXPECT_EQ(ReadFile(path), SavWav::GetWav(*second, length, false));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.Path()), {}), 1);

  const auto decoded = platform::WavDecoder::LoadWavFile(path);
  ASSERT_NE(decoded.clip, nullptr) << decoded.error;
  EXPECT_EQ(decoded.clip->Frequency(), 22050);
  ASSERT_EQ(decoded.clip->LengthFrames(), 3);
  EXPECT_NEAR(decoded.clip->Samples()[2], 0.75f, 1.0f / 32767);
}

// The earlier file takes 244 bytes and the new one needs 160044, so the 4096-byte limit strikes in
// the middle of the write. A process ended by a signal runs no cleanup, so a temporary file with a
// name in this folder would still be there to be counted. The old bytes must also be unchanged,
// which rules out writing in place.
TEST_F(SavWavTest, KillDuringTheWriteLeavesThePreviousFileAndNothingBesideIt) {
  const auto previous = AudioClip::FromSamples("c", std::vector<float>(100, 0.5f), 1, 8000);
  ASSERT_TRUE(SavWav::Save("recording.wav", previous, false));
  const auto path = std::filesystem::path(data.Path()) / "recording.wav";
  const std::vector<std::uint8_t> before = ReadFile(path);

  const auto longer = AudioClip::FromSamples("c", std::vector<float>(80000, 0.25f), 1, 8000);
  EXPECT_EQ(testing_support::RunKilledBeyondFileSize(4096, [&] { SavWav::Save("recording.wav", longer, false); }), SIGXFSZ);
  EXPECT_EQ(ReadFile(path), before);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data.Path()), {}), 1) << "a temporary file was left";
}

TEST_F(SavWavTest, NothingToWriteOrNowhereToWriteIsAnErrorNamingThePath) {
  platform::LogCapture log;
  EXPECT_FALSE(SavWav::Save("none", nullptr, false));
  EXPECT_TRUE(log.ContainsFragment("no clip to write to " + data.Path() + "/none.wav"));

  // A regular file stands where the path needs a folder, so the folder cannot be created and the
  // write has to fail.
  const std::string blocked = data.Write("file", "x") + "/inside.wav";
  EXPECT_FALSE(SavWav::Save(blocked, AudioClip::FromSamples("c", {0.5f}, 1, 8000), false));
  EXPECT_TRUE(log.ContainsFragment("cannot write " + blocked));
}

}  // namespace
