#pragma once
// Audio-clip helpers: loading a WAV file back into a clip, and copying a clip.
#include <functional>
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/routine/Routine.h"

class MediaUtils {
 public:
  /// Called with the loaded clip, or with nullptr when the file could not be loaded.
  using LoadFinished = std::function<void(platform::AudioClipPtr)>;

  /// Routine: fetches `filepath` as a file URL through the HTTP client, decodes it as WAV and
  /// calls `finished` with the clip; on failure logs "Failed to load audio file <path>, <error>"
  /// as a warning and calls `finished` with nullptr. Completes at a frame after it starts.
  static platform::Routine LoadAudioClip(std::string filepath, LoadFinished finished);
  /// An independent copy named "<name>_copy"; nullptr, with the error "Source AudioClip is null!",
  /// when `clip` is absent.
  static platform::AudioClipPtr CopyAudioClip(const platform::AudioClipPtr& clip);
  /// The "file://" URL of `filepath`, made absolute, with the characters a URL would read
  /// otherwise ("%", "?", "#", spaces...) escaped, so that the URL names exactly that file.
  static std::string FileUrl(const std::string& filepath);
};
