// The polyphase converter the local recogniser hears the microphone through: its passband and
// stopband at the rates a microphone gives, the level of speech near full scale, outputs at the
// time of their inputs, and a stream cut into blocks converting exactly as when whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "platform/audio/Resampler.h"
#include "platform/speech/SpeechSynthesizer.h"

namespace {

using platform::Resampler;
using platform::ResamplerQuality;

std::vector<float> Sine(double hertz, double amplitude, double seconds, int rate) {
  std::vector<float> samples(size_t(seconds * rate));
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = float(amplitude * std::sin(2.0 * std::numbers::pi * hertz * double(i) / rate));
  return samples;
}

std::vector<float> Convert(std::span<const float> input, int from, int to) {
  Resampler resampler(from, to, ResamplerQuality::Polyphase);
  std::vector<float> out;
  resampler.Process(input, out);
  resampler.Flush(out);
  return out;
}

// Level in decibels, against `amplitude`, of the part of `samples` at `hertz`: a Hann-windowed
// projection over the whole stream, so that the other frequencies in it do not count.
double LevelDb(const std::vector<float>& samples, double hertz, double amplitude, int rate) {
  double re = 0.0, im = 0.0, weights = 0.0;
  for (size_t i = 0; i < samples.size(); ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * double(i) / double(samples.size() - 1));
    const double angle = 2.0 * std::numbers::pi * hertz * double(i) / rate;
    re += w * samples[i] * std::cos(angle);
    im += w * samples[i] * std::sin(angle);
    weights += w;
  }
  return 20.0 * std::log10(2.0 * std::hypot(re, im) / weights / amplitude);
}

struct Rates {
  int from;
  int to;
};

// A microphone's rates taken to the recogniser's 16 kHz, and 16 kHz played out at 22050 Hz.
const Rates kRates[] = {{22050, 16000}, {44100, 16000}, {48000, 16000}, {16000, 22050}};

class PolyphaseBands : public ::testing::TestWithParam<Rates> {};

TEST_P(PolyphaseBands, KeepTheBandTo11SixteenthsFlatAndTake60DecibelsOffFrom31Thirtyseconds) {
  const auto [from, to] = GetParam();
  const double nyquist = 0.5 * std::min(from, to);
  for (const double share : {0.0125, 0.125, 0.5, 0.6875}) {
    const double hertz = share * nyquist;
    const auto out = Convert(Sine(hertz, 0.5, 1.0, from), from, to);
    EXPECT_NEAR(LevelDb(out, hertz, 0.5, to), 0.0, 0.05) << hertz << " Hz";
    // Going up, the input's band comes back mirrored about its rate.
    if (to > from) {
      EXPECT_LT(LevelDb(out, from - hertz, 0.5, to), -60.0) << "image of " << hertz << " Hz";
    }
  }
  // Going down, the top of the output's band and what lies above it, which folds back into it.
  for (const double share : {0.96875, 1.05, 1.2, 1.375}) {
    const double hertz = share * nyquist;
    if (hertz >= 0.5 * from) continue;
    const auto out = Convert(Sine(hertz, 0.5, 1.0, from), from, to);
    EXPECT_LT(LevelDb(out, hertz <= 0.5 * to ? hertz : to - hertz, 0.5, to), -60.0) << hertz << " Hz";
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, PolyphaseBands, ::testing::ValuesIn(kRates), [](const auto& info) {
  return std::to_string(info.param.from) + "To" + std::to_string(info.param.to);
});

TEST(PolyphaseResampler, SpeechPeakingAtNinetyPercentAndASineAtFullScaleStayBelowIt) {
  // Taking off the top of the band raises the peaks of speech a little: speech levelled to 90 %
  // of full scale keeps clear of full scale, and a sine in the band keeps its level.
  platform::speech::SpeechSynthesizer synthesizer;
  const auto clip = synthesizer.Synthesize("Okay, but I only have five minutes so please make it quick.", "slt");
  ASSERT_TRUE(clip);
  auto speech = platform::speech::SpeechSynthesizer::Resample(*clip, 22050)->Samples();
  const auto peakOf = [](const std::vector<float>& samples) {
    float peak = 0.0f;
    for (float v : samples) peak = std::max(peak, std::abs(v));
    return peak;
  };
  const float peak = peakOf(speech);
  ASSERT_GT(peak, 0.0f);
  for (float& v : speech) v *= 0.9f / peak;
  EXPECT_LT(peakOf(Convert(speech, 22050, 16000)), 1.0f);
  // Faded in and out over 20 ms: a sine that starts at once is a click, which rings.
  auto sine = Sine(5000.0, 0.99, 0.5, 22050);
  const size_t fade = 441;
  for (size_t i = 0; i < fade; ++i) {
    const float gain = float(0.5 - 0.5 * std::cos(std::numbers::pi * double(i) / double(fade)));
    sine[i] *= gain;
    sine[sine.size() - 1 - i] *= gain;
  }
  const float sinePeak = peakOf(Convert(sine, 22050, 16000));
  EXPECT_LT(sinePeak, 1.0f);
  EXPECT_GT(sinePeak, 0.985f);
}

TEST(PolyphaseResampler, EachOutputComesAtTheTimeOfItsInput) {
  // A click half a second in peaks half a second into the output, and the stream keeps its length.
  std::vector<float> input(22050, 0.0f);
  input[11025] = 1.0f;
  const auto out = Convert(input, 22050, 16000);
  EXPECT_EQ(out.size(), 16000u);
  const auto peak = std::max_element(out.begin(), out.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
  EXPECT_NEAR(double(peak - out.begin()), 8000.0, 1.0);
}

TEST(PolyphaseResampler, AStreamInBlocksOfAnySizeConvertsAsWhole) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
  std::vector<float> input(30000);
  for (float& v : input) v = noise(random);
  for (const Rates rates : kRates) {
    const auto whole = Convert(input, rates.from, rates.to);
    EXPECT_EQ(whole.size(), (input.size() * size_t(rates.to) + size_t(rates.from) - 1) / size_t(rates.from));
    Resampler resampler(rates.from, rates.to, ResamplerQuality::Polyphase);
    // Twice over: a flushed stream leaves nothing behind for the next.
    for (int stream = 0; stream < 2; ++stream) {
      std::vector<float> blocks;
      std::uniform_int_distribution<size_t> size(0, 3000);
      for (size_t at = 0; at < input.size();) {
        const size_t n = std::min(input.size() - at, at == 0 ? 1 : size(random));
        resampler.Process(std::span(input).subspan(at, n), blocks);
        at += n;
      }
      resampler.Flush(blocks);
      EXPECT_EQ(blocks, whole) << rates.from << " to " << rates.to << " Hz, stream " << stream;
    }
  }
}

TEST(PolyphaseResampler, RatesOfTooManyPhasesAreStillConverted) {
  // 22051 Hz to 16 kHz reduces to 16000 phases: libsamplerate converts instead (and keeps the
  // stream's last millisecond or so back).
  const auto out = Convert(Sine(1000.0, 0.5, 1.0, 22051), 22051, 16000);
  EXPECT_NEAR(double(out.size()), 16000.0, 32.0);
  EXPECT_NEAR(LevelDb(out, 1000.0, 0.5, 16000), 0.0, 0.1);
}

}  // namespace
