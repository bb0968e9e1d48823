/*
 * Builds small WAV files byte by byte, or reads stored ones, and checks what the decoder makes of
 * them. Good files must give a clip with the right name, shape and samples; bad ones must give no
 * clip and an error naming the file and the trouble. Most cases go through a helper that writes
 * the bytes to a folder of the test's own and decodes them twice, from memory and from disk, so
 * both entry points are held to the same results. The folder is made before each test and removed
 * after it.
 */
#include "platform/audio/WavDecoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Low byte first, as RIFF numbers are stored: 0x1234 goes out as 34 12. The other number writers
// rest on this order.
void PutU16(Bytes& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void PutU32(Bytes& out, uint32_t v) {
  // The low half goes first, and the cast drops the upper 16 bits.
  PutU16(out, uint16_t(v));
  PutU16(out, uint16_t(v >> 16));
}
void PutText(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

// A 16-bit PCM RIFF/WAVE file holding `samples` (interleaved); `declaredDataBytes` overrides the
// data chunk's length field to fake a file cut short after it was written.
Bytes Pcm16Wav(int channels, int rate, const std::vector<int16_t>& samples,
               std::optional<uint32_t> declaredDataBytes = std::nullopt) {
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  Bytes out;
  PutText(out, "RIFF");
  // The RIFF length counts what follows this field: 4 bytes of form type, 24 of fmt chunk and 8 of
  // data chunk header make 36, plus the data. An overridden data length is carried here too, so
  // the two fields agree with each other.
  PutU32(out, 36 + declaredDataBytes.value_or(dataBytes));
  // The form type and the next chunk's name in one go; the trailing space belongs to the
  // four-character name.
  PutText(out, "WAVEfmt ");
  // The length of the fmt chunk's body, the six fields that follow.
  PutU32(out, 16);
  PutU16(out, 1);  // PCM
  PutU16(out, uint16_t(channels));
  PutU32(out, uint32_t(rate));
  PutU32(out, uint32_t(rate * channels * 2));  // bytes per second
  PutU16(out, uint16_t(channels * 2));         // bytes per frame
  // Bits in one sample, which the two bytes a sample above must match.
  PutU16(out, 16);
  PutText(out, "data");
  PutU32(out, declaredDataBytes.value_or(dataBytes));
  // The cast keeps the bit pattern, so -32768 is written as 00 80.
  for (int16_t s : samples) PutU16(out, uint16_t(s));
  return out;
}

// A file that cannot be opened gives no bytes and no error here; the decoder then sees empty input
// and the calling test fails on its expectations.
Bytes FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class WavDecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process number and the test's name keep tests that run at the same time out of each
    // other's folders.
    dir_ = fs::temp_directory_path() / ("velmora_wav_" + std::to_string(::getpid()) + "_" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& fileName, const Bytes& bytes) {
    const fs::path path = dir_ / fileName;
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }

  // Both ways in: from memory (named for the file) and straight from the file.
  std::vector<std::pair<std::string, WavDecoder::Result>> DecodeBothWays(const std::string& fileName,
                                                                         const Bytes& bytes) {
    const fs::path path = Write(fileName, bytes);
    // The in-memory call gets the same path as a label, so that clip names and error texts can be
    // checked alike for both ways.
    return {{"memory", WavDecoder::DecodeWav(bytes, path.string())}, {"file", WavDecoder::LoadWavFile(path)}};
  }

  fs::path dir_;
};

TEST_F(WavDecoderTest, SixteenBitPcmBecomesInterleavedFloatsWithTheFilesShape) {
  // Chosen for the scaling by 32768: 16384 becomes 0.5, the lowest value exactly -1, and the
  // highest stays just under 1. Six samples in two channels make three frames.
  const std::vector<int16_t> samples = {0, 16384, -32768, 32767, -16384, 8192};
  for (const auto& [way, result] : DecodeBothWays("hello.wav", Pcm16Wav(2, 22050, samples))) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(result.clip) << result.error;
    EXPECT_EQ(result.error, "");
    // The clip is named for the file, without its folder or extension.
    EXPECT_EQ(result.clip->Name(), "hello");
    EXPECT_EQ(result.clip->Channels(), 2);
    EXPECT_EQ(result.clip->Frequency(), 22050);
    EXPECT_EQ(result.clip->LengthFrames(), 3);
    const std::vector<float> expected = {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f, -0.5f, 0.25f};
    ASSERT_EQ(result.clip->Samples().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_FLOAT_EQ(result.clip->Samples()[i], expected[i]) << i;
  }
}

TEST_F(WavDecoderTest, MonoFileKeepsItsRate) {
  for (const auto& [way, result] : DecodeBothWays("tone.wav", Pcm16Wav(1, 48000, {100, -100, 200, -200}))) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(result.clip) << result.error;
    EXPECT_EQ(result.clip->Channels(), 1);
    EXPECT_EQ(result.clip->Frequency(), 48000);
    // With one channel each sample is a frame: four samples, four frames.
    EXPECT_EQ(result.clip->LengthFrames(), 4);
  }
}

TEST_F(WavDecoderTest, UnusableContentIsAnErrorNamingTheFileAndWhatWasFound) {
  const Bytes whole = Pcm16Wav(1, 16000, {1, 2, 3, 4, 5, 6, 7, 8});
  Bytes cutInData = whole;
  // Eight samples are 16 bytes of data; taking 6 off leaves the 10 that the error must report,
  // while the header still declares 16.
  cutInData.resize(cutInData.size() - 6);
  Bytes cutInHeader = whole;
  // The fmt chunk ends at byte 36, so a cut at 30 falls inside it and the data chunk is never
  // reached.
  cutInHeader.resize(30);
  Bytes text;
  PutText(text, "This is not audio, just notes.\n");
  const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  Bytes avi;
  PutText(avi, "RIFF");
  // Covers just the four-character form type, so this 12-byte file is well formed as RIFF and is
  // refused for its type alone.
  PutU32(avi, 4);
  PutText(avi, "AVI ");
  const Bytes binary = {0x00, 0x01, 0x02, 0xFE, 0xFF, 0x10, 0x20, 0x30, 0x40, 0x50};

  // Each case gives a file and a fragment its error must contain. Text is quoted by its first 16
  // characters and unknown bytes by their first 8, and the two odd rates lie on either side of the
  // accepted range.
  const struct {
    std::string fileName;
    Bytes bytes;
    std::string found;
  } cases[] = {
      {"empty.wav", {}, "empty (0 bytes)"},
      {"cut_in_data.wav", cutInData, "truncated: the data chunk declares 16 bytes but only 10 are present"},
      {"cut_in_header.wav", cutInHeader, "truncated: no data chunk"},
      {"declares_more.wav", Pcm16Wav(1, 16000, {1, 2}, 4000), "declares 4000 bytes but only 4"},
      {"notes.wav", text, "found text \"This is not audi\""},
      {"picture.wav", png, "found a PNG image"},
      {"movie.wav", avi, "found a RIFF file of type 'AVI '"},
      {"noise.wav", binary, "found data starting with bytes 00 01 02 FE FF 10 20 30"},
      {"silence.wav", Pcm16Wav(1, 16000, {}), "no sample frames"},
      {"one_hertz.wav", Pcm16Wav(1, 1, {1, 2}), "the header gives 1 Hz; expected 1000 to 768000 Hz"},
      {"megahertz.wav", Pcm16Wav(1, 5000000, {1, 2}), "the header gives 5000000 Hz"},
      // Found by the WAV fuzzer: libsndfile spun on it for minutes.
      {"rf64_without_ds64.wav", FileBytes(VELMORA_SOURCE_DIR "/tests/fuzz/corpus/WavDecoder/timeout-rf64-without-ds64"),
       "an RF64 file without the ds64 chunk"},
      {"pcm_8208_bits.wav", FileBytes(VELMORA_SOURCE_DIR "/tests/fuzz/corpus/WavDecoder/timeout-pcm-8208-bits-a-sample"),
       "the fmt chunk gives 8208 bits a sample in frames of 2 bytes"},
  };
  for (const auto& c : cases) {
    for (const auto& [way, result] : DecodeBothWays(c.fileName, c.bytes)) {
      SCOPED_TRACE(c.fileName + " from " + way);
      EXPECT_FALSE(result.clip);
      // The full path must appear, whichever way the bytes came in.
      EXPECT_NE(result.error.find((dir_ / c.fileName).string()), std::string::npos) << result.error;
      EXPECT_NE(result.error.find(c.found), std::string::npos) << result.error;
    }
  }
}

// Found by the WAV fuzzer: a whole data chunk followed by chunks of garbage lengths, on which
// libsndfile spun for minutes.
TEST_F(WavDecoderTest, WhatFollowsTheDataChunkIsNeverRead) {
  const Bytes bytes = FileBytes(VELMORA_SOURCE_DIR "/tests/fuzz/corpus/WavDecoder/timeout-garbage-chunks-after-the-data");
  for (const auto& [way, result] : DecodeBothWays("junk_after_data.wav", bytes)) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(result.clip) << result.error;
    // The sound must come out whole in spite of what follows it: the clip is expected to load, not
    // to be refused.
    EXPECT_EQ(result.clip->LengthFrames(), 32);
    EXPECT_EQ(result.clip->Frequency(), 22051);
  }
}

TEST_F(WavDecoderTest, MissingFileIsAnErrorNamingThePath) {
  // The folder exists but this file is never written, so opening it is what fails, and the error
  // must carry the system's reason.
  const fs::path path = dir_ / "absent.wav";
  const WavDecoder::Result result = WavDecoder::LoadWavFile(path);
  EXPECT_FALSE(result.clip);
  EXPECT_NE(result.error.find(path.string()), std::string::npos) << result.error;
  EXPECT_NE(result.error.find("No such file"), std::string::npos) << result.error;
}

}  // namespace
}  // namespace platform
