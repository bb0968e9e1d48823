#include "platform/audio/WavDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

namespace platform {
namespace {

// Copies up to out.size() bytes found at `offset` of a source into `out`; returns how many.
using ReadAt = std::function<size_t(uint64_t offset, std::span<uint8_t> out)>;

struct SndFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndFile = std::unique_ptr<SNDFILE, SndFileCloser>;

struct Signature {
  std::string_view bytes;
  std::string_view what;
};

// Formats people mistake for WAV or that end up in its place (a web page's error image, a
// compressed voice file), named so the error says what was delivered instead.
constexpr Signature kSignatures[] = {
    {"\x89PNG", "a PNG image"},  {"\xFF\xD8\xFF", "a JPEG image"}, {"OggS", "Ogg data"},
    {"fLaC", "FLAC audio"},      {"FORM", "an IFF/AIFF file"},     {"ID3", "MP3 audio"},
    {"PK\x03\x04", "a ZIP archive"}};

constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;
// Channels a clip may have.
constexpr uint16_t kMaxChannels = 64;
// Encodings of the fmt chunk whose sample layout is checked before libsndfile reads them.
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;
// Sample rates a clip may have. Every rate from telephone audio up to studio files fits, and the
// resampler can convert anything in this range to the recognisers' rates; a header claiming 1 Hz
// or several MHz is a broken or hostile file.
constexpr int kMinSampleRate = 1000, kMaxSampleRate = 768000;

WavDecoder::Result Fail(std::string_view name, std::string_view problem) {
  return {nullptr, "Can't decode WAV audio from " + std::string(name) + ": " + std::string(problem)};
}

bool IsTextByte(uint8_t b) { return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r'; }

std::string Printable(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) c = c == '\n' || c == '\r' || c == '\t' ? ' ' : '.';
  return out;
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    char two[4];
    std::snprintf(two, sizeof two, "%02X", b);
    if (!out.empty()) out += ' ';
    out += two;
  }
  return out;
}

// Names the kind of content `head` (the first bytes of a source) starts.
std::string Describe(std::span<const uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  for (const auto& signature : kSignatures)
    if (text.starts_with(signature.bytes)) return std::string(signature.what);
  if (text.starts_with("RIFF") && text.size() >= 12)
    return "a RIFF file of type '" + Printable(text.substr(8, 4)) + "'";
  if (std::all_of(head.begin(), head.end(), IsTextByte)) return "text \"" + Printable(text) + "\"";
  return "data starting with bytes " + Hex(head.first(std::min<size_t>(head.size(), 8)));
}

uint32_t ReadU32(const uint8_t* p, bool bigEndian) {
  if (bigEndian) return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
  return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
}

uint64_t ReadU64(const uint8_t* p) { return uint64_t(ReadU32(p + 4, false)) << 32 | ReadU32(p, false); }

std::string RateProblem(int64_t rate) {
  if (rate >= kMinSampleRate && rate <= kMaxSampleRate) return {};
  return "the header gives " + std::to_string(rate) + " Hz; expected " + std::to_string(kMinSampleRate) + " to " +
         std::to_string(kMaxSampleRate) + " Hz";
}

uint16_t ReadU16(const uint8_t* p, bool bigEndian) {
  return bigEndian ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
}

// Why a fmt chunk's numbers cannot describe audio, or empty. libsndfile was seen spinning for
// minutes on PCM with 8,208 bits a sample, so the sample layout of PCM and float is checked here;
// other encodings are left to it.
std::string FormatProblem(const uint8_t* fmt, bool bigEndian) {
  const uint16_t encoding = ReadU16(fmt, bigEndian);
  const uint16_t channels = ReadU16(fmt + 2, bigEndian);
  const uint32_t rate = ReadU32(fmt + 4, bigEndian);
  const uint16_t frameBytes = ReadU16(fmt + 12, bigEndian);
  const uint16_t bits = ReadU16(fmt + 14, bigEndian);
  if (channels < 1 || channels > kMaxChannels)
    return "the fmt chunk gives " + std::to_string(channels) + " channels; expected 1 to " + std::to_string(kMaxChannels);
  if (std::string problem = RateProblem(rate); !problem.empty()) return problem;
  const bool layoutKnown = encoding == kPcm || encoding == kFloat || encoding == kExtensible;
  const bool usualBits = bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
  if (layoutKnown && (!usualBits || frameBytes != channels * bits / 8))
    return "the fmt chunk gives " + std::to_string(bits) + " bits a sample in frames of " + std::to_string(frameBytes) +
           " bytes; expected 8, 16, 24, 32 or 64 bits and channels x bits / 8 bytes a frame";
  return {};
}

std::string DataChunkProblem(uint64_t declared, uint64_t present) {
  // Writers that stream a recording put the "unknown" length there and never come back to it.
  if (declared == kUnknownLength || declared <= present) return {};
  return "truncated: the data chunk declares " + std::to_string(declared) + " bytes but only " +
         std::to_string(present) + " are present";
}

// Why a source of `size` bytes can't be decoded as WAV, or empty when its header and data chunk
// look whole. libsndfile silently shortens a data chunk that runs past the end of the file; here a
// short file is a broken copy or download, and playing it cut off would hide that, so it is refused.
// `usable` receives how many bytes libsndfile is given: up to the end of the data chunk. Whatever
// follows it is never read as audio, and libsndfile was seen spinning for minutes on chunks of
// garbage lengths after a whole data chunk.
std::string FindProblem(const ReadAt& read, uint64_t size, uint64_t& usable) {
  usable = size;
  if (size == 0) return "the file is empty (0 bytes)";
  std::array<uint8_t, 16> head{};
  const std::span<const uint8_t> seen(head.data(), read(0, head));
  const std::string_view text(reinterpret_cast<const char*>(seen.data()), seen.size());
  const std::string_view container = text.substr(0, 4);
  const bool riff = container == "RIFF" || container == "RIFX" || container == "RF64";
  if (text.size() < 12 || !riff || text.substr(8, 4) != "WAVE")
    return "found " + Describe(seen) + ", expected a RIFF/WAVE header";
  const bool bigEndian = container == "RIFX";
  uint64_t offset = 12;
  // RF64 keeps the real length of its data chunk in a ds64 chunk, which comes first; without it,
  // libsndfile was seen spinning for minutes on a file of 191 bytes.
  uint64_t rf64DataLength = 0;
  if (container == "RF64") {
    std::array<uint8_t, 8 + 24> ds64{};
    if (read(offset, ds64) < ds64.size() || std::memcmp(ds64.data(), "ds64", 4) != 0 || ReadU32(ds64.data() + 4, false) < 24)
      return "an RF64 file without the ds64 chunk that must follow its header";
    rf64DataLength = ReadU64(ds64.data() + 16);
    offset += 8 + ReadU32(ds64.data() + 4, false);
  }
  while (offset + 8 <= size) {
    std::array<uint8_t, 8> chunk{};
    if (read(offset, chunk) < chunk.size()) break;
    const uint32_t length = ReadU32(chunk.data() + 4, bigEndian);
    const uint64_t body = offset + 8;
    const bool data = std::memcmp(chunk.data(), "data", 4) == 0;
    if (std::memcmp(chunk.data(), "fmt ", 4) == 0) {
      std::array<uint8_t, 16> fmt{};
      if (length < fmt.size()) return "the fmt chunk is shorter than 16 bytes";
      if (read(body, fmt) < fmt.size()) break;
      if (std::string problem = FormatProblem(fmt.data(), bigEndian); !problem.empty()) return problem;
    }
    if (!data) {
      offset = body + length + (length & 1u);
      continue;
    }
    const uint64_t declared = container == "RF64" && length == kUnknownLength ? rf64DataLength : length;
    if (declared != kUnknownLength) usable = std::min(size, body + declared);
    return DataChunkProblem(declared, size - body);
  }
  return "truncated: no data chunk before the end of the file";
}

std::string Stem(std::string_view name) { return std::filesystem::path(std::string(name)).stem().string(); }

WavDecoder::Result ReadClip(SNDFILE* file, const SF_INFO& info, std::string_view name) {
  if (info.channels <= 0 || info.samplerate <= 0)
    return Fail(name, "the header gives " + std::to_string(info.channels) + " channels at " +
                          std::to_string(info.samplerate) + " Hz");
  if (std::string problem = RateProblem(info.samplerate); !problem.empty()) return Fail(name, problem);
  if (info.frames <= 0) return Fail(name, "it holds no sample frames");
  if (info.frames > INT_MAX / info.channels)
    return Fail(name, "too long: " + std::to_string(info.frames) + " sample frames");
  std::vector<float> samples(size_t(info.frames) * size_t(info.channels));
  const sf_count_t read = sf_readf_float(file, samples.data(), info.frames);
  if (read != info.frames)
    return Fail(name, "truncated: read " + std::to_string(read) + " of " + std::to_string(info.frames) +
                          " sample frames");
  return {AudioClip::FromSamples(Stem(name), std::move(samples), info.channels, info.samplerate), {}};
}

std::string SndFileError() { return std::string("libsndfile could not read it: ") + sf_strerror(nullptr); }

// A read-only libsndfile source over bytes the caller keeps alive.
struct MemorySource {
  std::span<const uint8_t> bytes;
  sf_count_t position = 0;

  static MemorySource& Of(void* user) { return *static_cast<MemorySource*>(user); }
  static sf_count_t Length(void* user) { return sf_count_t(Of(user).bytes.size()); }
  static sf_count_t Tell(void* user) { return Of(user).position; }
  static sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    MemorySource& source = Of(user);
    const sf_count_t base = whence == SEEK_CUR ? source.position : whence == SEEK_END ? Length(user) : 0;
    const sf_count_t target = base + offset;
    if (target < 0 || target > Length(user)) return -1;
    source.position = target;
    return target;
  }
  static sf_count_t Read(void* out, sf_count_t count, void* user) {
    MemorySource& source = Of(user);
    const sf_count_t n = std::clamp<sf_count_t>(Length(user) - source.position, 0, count);
    std::memcpy(out, source.bytes.data() + source.position, size_t(n));
    source.position += n;
    return n;
  }
};

}  // namespace

WavDecoder::Result WavDecoder::DecodeWav(std::span<const uint8_t> bytes, std::string_view name) {
  const ReadAt read = [bytes](uint64_t offset, std::span<uint8_t> out) -> size_t {
    if (offset >= bytes.size()) return 0;
    const size_t n = std::min<size_t>(out.size(), bytes.size() - offset);
    std::memcpy(out.data(), bytes.data() + offset, n);
    return n;
  };
  uint64_t usable = 0;
  if (const std::string problem = FindProblem(read, bytes.size(), usable); !problem.empty()) return Fail(name, problem);
  MemorySource source{bytes.first(size_t(usable))};
  SF_VIRTUAL_IO io{MemorySource::Length, MemorySource::Seek, MemorySource::Read, MemorySource::Write,
                   MemorySource::Tell};
  SF_INFO info{};
  const SndFile file(sf_open_virtual(&io, SFM_READ, &info, &source));
  if (!file) return Fail(name, SndFileError());
  return ReadClip(file.get(), info, name);
}

// The file is read whole and decoded from memory, so that libsndfile sees exactly what the checks
// above let through.
WavDecoder::Result WavDecoder::LoadWavFile(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error) return Fail(name, "couldn't open the file: " + error.message());
  std::ifstream stream(path, std::ios::binary);
  if (!stream) return Fail(name, "couldn't open the file for reading");
  std::vector<uint8_t> bytes;
  bytes.reserve(size_t(size));
  bytes.assign(std::istreambuf_iterator<char>(stream), {});
  if (stream.bad()) return Fail(name, "couldn't read the file");
  return DecodeWav(bytes, name);
}

}  // namespace platform
