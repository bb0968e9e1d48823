#pragma once
// The WAV writer every part that stores audio uses: 16-bit PCM RIFF/WAVE files in the persistent
// data folder. A file replaces its target in one step (see platform/core/FileReplace.h), so a
// reader, a crash or a kill finds either the previous file or the complete new one, and it is
// readable by its owner only: it holds the trainee's voice.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

class SavWav {
 public:
  /// Writes `clip` as "<filename>.wav" (the ending is added unless present in any letter case)
  /// in the persistent data folder, or at `filename` itself when it is rooted; replaces an
  /// existing file. `trim` drops leading and trailing silent frames. False, with an error naming
  /// the path, when there is no clip or the file cannot be written; `why` (when given) then
  /// receives the reason in a few words ("No space left on device").
  static bool Save(std::string filename, const platform::AudioClip* clip, bool trim, std::string* why = nullptr);
  /// Same for a shared clip.
  static bool Save(std::string filename, const platform::AudioClipPtr& clip, bool trim, std::string* why = nullptr) {
    return Save(std::move(filename), clip.get(), trim, why);
  }
  /// The complete file image of `clip`; `length` receives the bytes of it that are used (all of
  /// them unless `trim` dropped silent frames).
  static std::vector<std::uint8_t> GetWav(const platform::AudioClip& clip, std::uint32_t& length, bool trim);
  /// The 16-bit value stored for `sample`: clamped to [-1, 1], times 32767, truncated toward zero.
  static std::int16_t ToInt16(float sample);
};
