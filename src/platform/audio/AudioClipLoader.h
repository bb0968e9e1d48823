#pragma once
// Audio clips as content assets: a field of type std::shared_ptr<AudioClip> names a .wav file by
// its content path ("audio/click.wav"). The loader registers itself with Content at start-up.
#include <memory>
#include <string>

namespace platform {

class AudioClipLoader {
 public:
  /// Decodes the WAV file at `absolutePath` into an AudioClip named for the file's stem; nullptr
  /// with `error` naming the file and the problem when it is not a readable .wav file.
  static std::shared_ptr<void> Load(const std::string& absolutePath, std::string& error);
};

}  // namespace platform
