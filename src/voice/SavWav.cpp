/*
 * Converts a clip's interleaved float samples into a 16-bit PCM WAV image in memory and writes it
 * to disk. Save settles the path, lets GetWav build the image and passes on just the prefix that
 * GetWav reports through length, because trimming leaves spare bytes at the end.
 */
#include "voice/SavWav.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <span>

#include "platform/core/FileReplace.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"

namespace {

constexpr std::uint32_t kHeaderBytes = 44;

// WAV fields are little-endian: 0x00010203 is stored as 03 02 01 00.
void PutU32(std::vector<std::uint8_t>& bytes, size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = std::uint8_t(value >> (8 * i));
}

void PutU16(std::vector<std::uint8_t>& bytes, size_t at, std::uint16_t value) {
  bytes[at] = std::uint8_t(value);
  bytes[at + 1] = std::uint8_t(value >> 8);
}

// The array reference accepts four-character literals at compile time; their terminator is not
// copied.
void PutTag(std::vector<std::uint8_t>& bytes, size_t at, const char (&tag)[5]) { std::memcpy(&bytes[at], tag, 4); }

bool EndsWithWav(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ending = name.substr(name.size() - 4);
  std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return ending == ".wav";
}

// Judged by the stored value, not the float: a magnitude below 1/32767 truncates to 0. One audible
// channel keeps the whole frame.
bool FrameIsSilent(std::span<const float> frame) {
  return std::all_of(frame.begin(), frame.end(), [](float v) { return SavWav::ToInt16(v) == 0; });
}

}  // namespace

std::int16_t SavWav::ToInt16(float sample) {
  // 0.5 gives 16383.5 and is stored as 16383; -1 gives -32767, so -32768 is never produced.
  const float clamped = std::clamp(sample, -1.0f, 1.0f);
  return std::int16_t(clamped * 32767.0f);  // the conversion truncates toward zero
}

std::vector<std::uint8_t> SavWav::GetWav(const platform::AudioClip& clip, std::uint32_t& length, bool trim) {
  // Every channel is written: a multi-channel clip read frame by frame would lose half its data.
  const std::vector<float>& values = clip.Samples();
  const size_t channels = size_t(clip.Channels());
  size_t first = 0;
  size_t last = values.size();
  // Both ends move by whole frames, which keeps the channels aligned. Stereo values 0,0, 0.5,0,
  // 0,0 leave first = 2 and last = 4, so 4 data bytes. An all-silent clip ends as a bare 44-byte
  // header.
  if (trim) {
    while (first < last && FrameIsSilent(std::span(values).subspan(first, channels))) first += channels;
    while (last > first && FrameIsSilent(std::span(values).subspan(last - channels, channels))) last -= channels;
  }
  const std::uint32_t dataBytes = std::uint32_t(2 * (last - first));
  // Sized for the untrimmed clip; after trimming, the bytes past length are unused zeros.
  std::vector<std::uint8_t> bytes(kHeaderBytes + 2 * values.size(), 0);
  for (size_t i = first; i < last; ++i)
    PutU16(bytes, kHeaderBytes + 2 * (i - first), std::uint16_t(ToInt16(values[i])));
  length = kHeaderBytes + dataBytes;
  const auto frequency = std::uint32_t(clip.Frequency());
  PutTag(bytes, 0, "RIFF");
  // The RIFF size leaves out the tag and the size field themselves, 8 bytes.
  PutU32(bytes, 4, length - 8);
  PutTag(bytes, 8, "WAVE");
  PutTag(bytes, 12, "fmt ");
  PutU32(bytes, 16, 16);
  PutU16(bytes, 20, 1);
  PutU16(bytes, 22, std::uint16_t(channels));
  PutU32(bytes, 24, frequency);
  // Bytes per second: mono at 22050 Hz gives 22050 * 1 * 2 = 44100.
  PutU32(bytes, 28, frequency * std::uint32_t(channels) * 2);
  PutU16(bytes, 32, std::uint16_t(channels * 2));
  PutU16(bytes, 34, 16);
  PutTag(bytes, 36, "data");
  PutU32(bytes, 40, dataBytes);
  return bytes;
}

bool SavWav::Save(std::string filename, const platform::AudioClip* clip, bool trim, std::string* why) {
  if (!EndsWithWav(filename)) filename += ".wav";
  std::filesystem::path path(filename);
  if (!path.is_absolute()) path = std::filesystem::path(platform::Paths::DataFolder()) / path;
  platform::Log::Info("WAV recording path: " + path.string());
  if (!clip) {
    platform::Log::Error("SavWav: no clip to write to " + path.string());
    if (why) *why = "there is no audio";
    return false;
  }
  std::error_code ec;
  // The error code keeps this call from throwing; success is decided by the write below.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::uint32_t length = 0;
  const std::vector<std::uint8_t> bytes = GetWav(*clip, length, trim);
  std::string error;
  if (!platform::ReplaceFileContents(path.string(), std::span(bytes).first(length), error)) {
    platform::Log::Error("SavWav: cannot write " + path.string() + ": " + error);
    if (why) *why = error;
    return false;
  }
  return true;
}
