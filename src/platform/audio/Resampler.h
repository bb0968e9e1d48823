#pragma once
// Streaming sample-rate conversion of mono float audio (libsamplerate). The filter keeps its
// state between blocks, so a stream cut into blocks of any size converts as if it were whole.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/audio/AudioClip.h"

struct SRC_STATE_tag;

namespace platform {

/// libsamplerate converters, fastest first.
enum class ResamplerQuality { Linear, SincFastest, SincMedium, SincBest };

class Resampler {
 public:
  /// Converts from `inputRate` Hz to `outputRate` Hz; throws std::invalid_argument when a rate is
  /// not positive, std::runtime_error when libsamplerate cannot create the converter.
  Resampler(int inputRate, int outputRate, ResamplerQuality quality = ResamplerQuality::SincFastest);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  /// Converts one block and appends the samples ready so far to `out` (the filter holds a few
  /// milliseconds back until the next block or Flush()).
  void Process(std::span<const float> input, std::vector<float>& out);
  /// Appends the samples still held by the filter (end of stream) and starts a new stream.
  void Flush(std::vector<float>& out);
  /// Forgets the filter state and starts a new stream.
  void Reset();

  /// Input rate in hertz.
  int InputRate() const { return inputRate_; }
  /// Output rate in hertz.
  int OutputRate() const { return outputRate_; }

 private:
  void Run(std::span<const float> input, bool endOfInput, std::vector<float>& out);

  int inputRate_;
  int outputRate_;
  double ratio_;
  SRC_STATE_tag* state_ = nullptr;  // null when the rates are equal (samples pass through)
};

/// Appends `input` converted from float in [-1, 1] to 16-bit PCM, clamping values outside the range.
void AppendInt16(std::span<const float> input, std::vector<int16_t>& out);

/// The clip's samples mixed down to mono (the average of its channels).
std::vector<float> MixToMono(const AudioClip& clip);

}  // namespace platform
