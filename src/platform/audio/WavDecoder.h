#pragma once
// Turns WAV audio (RIFF/WAVE, any sample format libsndfile reads) into AudioClips. A file that is
// not WAV, is empty, or holds less sample data than its header declares is refused with a
// message instead of being handed back as a partial or garbled clip.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/audio/AudioClip.h"

namespace platform {

class WavDecoder {
 public:
  /// Outcome of a decode: exactly one of `clip` (non-null) and `error` (non-empty) is set.
  struct Result {
    AudioClipPtr clip;
    std::string error;
  };

  /// Decodes WAV `bytes`; `name` is the file name or URL they came from: errors quote it and the
  /// clip is named for its stem ("voice/hello.wav" gives "hello"). The bytes are not kept.
  static Result DecodeWav(std::span<const uint8_t> bytes, std::string_view name);
  /// Reads and decodes the WAV file at `path`; the clip is named for the file's stem.
  static Result LoadWavFile(const std::filesystem::path& path);
};

}  // namespace platform
