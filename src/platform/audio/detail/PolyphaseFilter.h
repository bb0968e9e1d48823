#pragma once
// Sample-rate conversion by a rational ratio with one fixed filter per output phase: a
// Kaiser-windowed sinc that keeps the lower rate's band flat to 11/16 of its top, is 6 dB down
// at 53/64 and takes 60 dB off from 31/32, so nothing folds back into the band. That is the
// band libsamplerate's fastest sinc converter keeps (at 16 kHz: -0.5 dB at 6 kHz, -9 dB at 6.8,
// -60 dB at 7.8), at a fourteenth of its processor time: each output sample costs one dot
// product of 40 taps (22050 Hz to 16 kHz), where libsamplerate interpolates its coefficients
// for every sample.
#include <cstdint>
#include <span>
#include <vector>

namespace platform::detail {

class PolyphaseFilter {
 public:
  /// Most phases (output rate over the two rates' greatest common divisor) a filter is made for:
  /// 22050 Hz to 16 kHz takes 320, and the table grows with them (40 floats each there).
  static constexpr int kMaxPhases = 2048;
  /// True when the two rates (positive hertz) reduce to at most kMaxPhases phases.
  static bool Fits(int inputRate, int outputRate);

  /// A filter from `inputRate` to `outputRate` hertz (both positive and Fits()).
  PolyphaseFilter(int inputRate, int outputRate);

  /// Converts one block and appends the output samples whose input has all arrived (up to half
  /// the filter, about a millisecond, waits for the next block or Flush()).
  void Process(std::span<const float> input, std::vector<float>& out);
  /// Appends the rest of the stream (ceil(inputs * outputRate / inputRate) samples in all, each
  /// at the time of its input) and starts a new stream.
  void Flush(std::vector<float>& out);
  /// Forgets the stream and starts a new one.
  void Reset();

  /// Taps of each phase's filter.
  int Taps() const { return taps_; }

 private:
  std::int64_t LastInputOf(std::int64_t output) const;
  void Produce(std::int64_t outputsDue, std::vector<float>& out);

  std::int64_t up_ = 1;    // output rate / gcd
  std::int64_t down_ = 1;  // input rate / gcd
  int taps_ = 0;
  std::int64_t shift_ = 0;          // half the prototype, in upsampled ticks: outputs line up with their inputs
  std::vector<float> coefficients_;  // phase p's taps at [p * taps_, (p + 1) * taps_), oldest input first
  std::vector<float> window_;        // inputs from index windowStart_ on
  std::int64_t windowStart_ = 0;
  std::int64_t inputs_ = 0;   // input samples taken since the stream began
  std::int64_t outputs_ = 0;  // output samples made since the stream began
};

}  // namespace platform::detail
