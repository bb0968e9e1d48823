/*
 * Connects .wav files to the content system, passing the decoder's clip or its error text on to
 * the caller.
 */
#include "platform/audio/AudioClipLoader.h"

#include <filesystem>

#include "platform/audio/WavDecoder.h"
#include "platform/content/Content.h"

namespace platform {
namespace {
// Initialising this constant runs the registration before the program asks for a clip.
[[maybe_unused]] const bool registered = [] {
  Content::RegisterLoader(typeid(AudioClip), &AudioClipLoader::Load);
  return true;
}();
}  // namespace

std::shared_ptr<void> AudioClipLoader::Load(const std::string& absolutePath, std::string& error) {
  std::filesystem::path path(absolutePath);
  // The comparison is case-sensitive, so ".WAV" is refused.
  if (path.extension() != ".wav") {
    error = "expected a .wav audio file, found " + path.filename().string();
    return nullptr;
  }
  WavDecoder::Result decoded = WavDecoder::LoadWavFile(path);
  if (!decoded.clip) {
    error = decoded.error;
    return nullptr;
  }
  return decoded.clip;
}

}  // namespace platform
