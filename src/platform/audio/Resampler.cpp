/*
 * Converts a stream of mono samples between two rates, and offers helpers that turn floats into
 * 16-bit integers and clips into mono. The constructor picks one of three paths, told apart by
 * which pointer is set: a polyphase filter, a libsamplerate converter, or neither when the rates
 * are equal and samples are just copied. Process appends output for each piece of input and the
 * filters carry state between pieces, so Flush must follow the last piece to bring out the tail.
 */
#include "platform/audio/Resampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "platform/audio/detail/PolyphaseFilter.h"

namespace platform {
namespace {

int ConverterType(ResamplerQuality quality) {
  switch (quality) {
    case ResamplerQuality::Linear: return SRC_LINEAR;
    case ResamplerQuality::SincFastest: return SRC_SINC_FASTEST;
    case ResamplerQuality::SincMedium: return SRC_SINC_MEDIUM_QUALITY;
    case ResamplerQuality::SincBest: return SRC_SINC_BEST_QUALITY;
    // Reached when the polyphase filter does not fit the two rates.
    case ResamplerQuality::Polyphase: return SRC_SINC_FASTEST;
  }
  return SRC_SINC_FASTEST;
}

}  // namespace

Resampler::Resampler(int inputRate, int outputRate, ResamplerQuality quality)
    : inputRate_(inputRate), outputRate_(outputRate), ratio_(double(outputRate) / double(inputRate)) {
  if (inputRate <= 0 || outputRate <= 0) {
    throw std::invalid_argument("Resampler: rates must be positive hertz, got input " + std::to_string(inputRate) +
                                " and output " + std::to_string(outputRate));
  }
  if (inputRate == outputRate) return;
  if (quality == ResamplerQuality::Polyphase && detail::PolyphaseFilter::Fits(inputRate, outputRate)) {
    polyphase_ = std::make_unique<detail::PolyphaseFilter>(inputRate, outputRate);
    return;
  }
  int error = 0;
  state_ = src_new(ConverterType(quality), 1, &error);
  if (!state_) {
    throw std::runtime_error(std::string("Resampler: libsamplerate could not create a converter: ") +
                             src_strerror(error));
  }
}

Resampler::~Resampler() {
  if (state_) src_delete(state_);
}

void Resampler::Process(std::span<const float> input, std::vector<float>& out) {
  if (polyphase_) {
    polyphase_->Process(input, out);
    return;
  }
  if (!state_) {
    out.insert(out.end(), input.begin(), input.end());
    return;
  }
  Run(input, false, out);
}

void Resampler::Flush(std::vector<float>& out) {
  if (polyphase_) polyphase_->Flush(out);
  if (!state_) return;
  Run({}, true, out);
  // After the end of input has been signalled, the converter needs a reset before it can take a
  // new stream.
  src_reset(state_);
}

void Resampler::Reset() {
  if (polyphase_) polyphase_->Reset();
  if (state_) src_reset(state_);
}

void Resampler::Run(std::span<const float> input, bool endOfInput, std::vector<float>& out) {
  // The sinc filters keep a tail of input; at the end of input that tail comes out in several calls.
  const long chunkFrames = long(std::ceil(double(input.size()) * ratio_)) + 256;
  SRC_DATA data{};
  data.data_in = input.data();
  data.input_frames = long(input.size());
  data.src_ratio = ratio_;
  data.end_of_input = endOfInput ? 1 : 0;
  for (;;) {
    const size_t start = out.size();
    out.resize(start + size_t(chunkFrames));
    data.data_out = out.data() + start;
    data.output_frames = chunkFrames;
    const int error = src_process(state_, &data);
    if (error != 0) {
      // Takes back the unfilled space before throwing; output from earlier rounds stays.
      out.resize(start);
      throw std::runtime_error(std::string("Resampler: libsamplerate failed: ") + src_strerror(error));
    }
    out.resize(start + size_t(data.output_frames_gen));
    data.data_in += data.input_frames_used;
    data.input_frames -= data.input_frames_used;
    const bool stalled = data.input_frames_used == 0 && data.output_frames_gen == 0;
    // Normal input is done once it is all consumed. A flush has none to consume, so it goes on
    // until a call yields nothing; the stalled test also keeps the loop from running forever.
    if (stalled || (data.input_frames == 0 && !endOfInput)) return;
  }
}

void AppendInt16(std::span<const float> input, std::vector<int16_t>& out) {
  out.reserve(out.size() + input.size());
  for (float v : input) {
    const float scaled = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
    // Scaling by 32767 keeps both ends in range: -1 becomes -32767, so -32768 never occurs. 0.5
    // gives 16383.5, which rounds away from zero to 16384.
    out.push_back(int16_t(std::lround(scaled)));
  }
}

std::vector<float> MixToMono(const AudioClip& clip) {
  const int channels = clip.Channels();
  const std::vector<float>& in = clip.Samples();
  if (channels == 1) return in;
  // One output sample per frame: a stereo frame of 0.2 and 0.6 becomes 0.4. Averaging instead of
  // summing keeps the result within the range of the inputs.
  std::vector<float> out(in.size() / size_t(channels), 0.0f);
  for (size_t frame = 0; frame < out.size(); ++frame) {
    float sum = 0.0f;
    for (int c = 0; c < channels; ++c) sum += in[frame * size_t(channels) + size_t(c)];
    out[frame] = sum / float(channels);
  }
  return out;
}

}  // namespace platform
