#pragma once
// Streaming sample-rate conversion of mono float audio (libsamplerate's converters, or a fixed
// polyphase filter for speech). The filter keeps its state between blocks, so a stream cut into
// blocks of any size converts as if it were whole.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/audio/AudioClip.h"

struct SRC_STATE_tag;

namespace platform {

namespace detail {
class PolyphaseFilter;
}

/// libsamplerate's converters, fastest first; then Polyphase: SincFastest's band (the lower
/// rate's flat to 11/16 of its top, 60 dB off from 31/32) by a fixed filter per output phase,
/// at a fourteenth of its processor time. Rates that reduce to more than 2048 phases (22050 Hz
/// to 16 kHz takes 320) are converted with SincFastest instead.
enum class ResamplerQuality { Linear, SincFastest, SincMedium, SincBest, Polyphase };

class Resampler {
 public:
  /// Converts from `inputRate` Hz to `outputRate` Hz; throws std::invalid_argument when a rate is
  /// not positive, std::runtime_error when libsamplerate cannot create the converter.
  Resampler(int inputRate, int outputRate, ResamplerQuality quality = ResamplerQuality::SincFastest);
  ~Resampler();
  Resampler(const Resampler&) = delete;
  Resampler& operator=(const Resampler&) = delete;

  /// Converts one block and appends the samples ready so far to `out` (the filter holds up to a
  /// few milliseconds back until the next block or Flush()).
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
  SRC_STATE_tag* state_ = nullptr;  // libsamplerate's converter, if it converts
  std::unique_ptr<detail::PolyphaseFilter> polyphase_;  // the polyphase filter, if it converts
  // Neither: the rates are equal and samples pass through.
};

/// Appends `input` converted from float in [-1, 1] to 16-bit PCM, clamping values outside the range.
void AppendInt16(std::span<const float> input, std::vector<int16_t>& out);

/// The clip's samples mixed down to mono (the average of its channels).
std::vector<float> MixToMono(const AudioClip& clip);

}  // namespace platform
