#include "platform/audio/detail/PolyphaseFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <numeric>

namespace platform::detail {
namespace {

// Band edges as shares of the lower rate's Nyquist frequency, and the stopband's attenuation.
constexpr double kPassEdge = 11.0 / 16.0;
constexpr double kStopEdge = 31.0 / 32.0;
constexpr double kAttenuationDb = 60.0;
// Taps come in multiples of this, so that the dot product runs in whole vector registers.
constexpr int kTapGroup = 4;

// Kaiser's window at `x` in [-1, 1].
double Kaiser(double beta, double x) {
  return std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / std::cyl_bessel_i(0.0, beta);
}

float Dot(const float* taps, const float* samples, int count) {
  // Independent partial sums: the compiler keeps them in vector registers without reordering
  // a single sum.
  float partial[kTapGroup] = {};
  for (int k = 0; k < count; k += kTapGroup)
    for (int i = 0; i < kTapGroup; ++i) partial[i] += taps[k + i] * samples[k + i];
  float sum = 0.0f;
  for (float p : partial) sum += p;
  return sum;
}

}  // namespace

bool PolyphaseFilter::Fits(int inputRate, int outputRate) {
  return inputRate > 0 && outputRate > 0 && outputRate / std::gcd(inputRate, outputRate) <= kMaxPhases;
}

PolyphaseFilter::PolyphaseFilter(int inputRate, int outputRate) {
  const int divisor = std::gcd(inputRate, outputRate);
  up_ = outputRate / divisor;
  down_ = inputRate / divisor;
  // Designed at the input rate stuffed with zeros up to a common multiple of both rates.
  const double upsampled = double(inputRate) * double(up_);
  const double nyquist = 0.5 * double(std::min(inputRate, outputRate));
  // Kaiser's estimate of the length for the attenuation over the transition band falls short by
  // up to half a decibel here: it is asked for one more. The window's shape then follows from
  // the attenuation that the length, rounded up to whole groups of taps per phase, reaches.
  const double transition = 2.0 * std::numbers::pi * (kStopEdge - kPassEdge) * nyquist / upsampled;
  const double order = (kAttenuationDb + 1.0 - 8.0) / (2.285 * transition);
  taps_ = int(std::ceil((order + 1.0) / double(up_)));
  taps_ = std::max(1, (taps_ + kTapGroup - 1) / kTapGroup) * kTapGroup;
  const std::int64_t total = std::int64_t(taps_) * up_;
  const double reached = 2.285 * transition * double(total - 1) + 8.0;
  const double beta = 0.1102 * (reached - 8.7);
  shift_ = total / 2;
  const double centre = double(total - 1) / 2.0;
  const double cutoff = 0.5 * (kPassEdge + kStopEdge) * nyquist / upsampled;  // cycles per upsampled tick
  coefficients_.assign(size_t(total), 0.0f);
  std::vector<double> phase(static_cast<size_t>(taps_));
  for (std::int64_t p = 0; p < up_; ++p) {
    // Output phase p weighs input n - k by the prototype's tap p + k * up_.
    for (int k = 0; k < taps_; ++k) {
      const double x = double(p + std::int64_t(k) * up_) - centre;
      const double sinc = x == 0.0 ? 2.0 * cutoff : std::sin(2.0 * std::numbers::pi * cutoff * x) / (std::numbers::pi * x);
      phase[size_t(k)] = sinc * Kaiser(beta, x / centre);
    }
    // Each phase passes a constant as it is: no ripple at the phases' rate.
    const double sum = std::accumulate(phase.begin(), phase.end(), 0.0);
    for (int k = 0; k < taps_; ++k)
      coefficients_[size_t(p * taps_ + (taps_ - 1 - k))] = float(phase[size_t(k)] / sum);
  }
  Reset();
}

void PolyphaseFilter::Reset() {
  window_.assign(size_t(taps_ - 1), 0.0f);
  windowStart_ = -(taps_ - 1);
  inputs_ = 0;
  outputs_ = 0;
}

std::int64_t PolyphaseFilter::LastInputOf(std::int64_t output) const { return (output * down_ + shift_) / up_; }

void PolyphaseFilter::Produce(std::int64_t outputsDue, std::vector<float>& out) {
  const std::int64_t available = windowStart_ + std::int64_t(window_.size());
  for (; outputs_ < outputsDue; ++outputs_) {
    const std::int64_t tick = outputs_ * down_ + shift_;
    const std::int64_t last = tick / up_;
    if (last >= available) break;
    const float* taps = coefficients_.data() + (tick % up_) * taps_;
    out.push_back(Dot(taps, window_.data() + (last - (taps_ - 1) - windowStart_), taps_));
  }
  // Keep what the next output reaches back to.
  const std::int64_t keepFrom = LastInputOf(outputs_) - (taps_ - 1);
  const auto drop = std::clamp<std::int64_t>(keepFrom - windowStart_, 0, std::int64_t(window_.size()));
  window_.erase(window_.begin(), window_.begin() + drop);
  windowStart_ += drop;
}

void PolyphaseFilter::Process(std::span<const float> input, std::vector<float>& out) {
  window_.insert(window_.end(), input.begin(), input.end());
  inputs_ += std::int64_t(input.size());
  out.reserve(out.size() + size_t(double(input.size()) * double(up_) / double(down_)) + 2);
  Produce(std::numeric_limits<std::int64_t>::max(), out);
}

void PolyphaseFilter::Flush(std::vector<float>& out) {
  const std::int64_t total = (inputs_ * up_ + down_ - 1) / down_;
  if (total > outputs_) {
    // The stream's last outputs reach half a filter past its end, into silence.
    const std::int64_t available = windowStart_ + std::int64_t(window_.size());
    const std::int64_t silence = LastInputOf(total - 1) + 1 - available;
    if (silence > 0) window_.insert(window_.end(), size_t(silence), 0.0f);
    Produce(total, out);
  }
  Reset();
}

}  // namespace platform::detail
