/*
 * Stores interleaved samples and copies blocks in and out as if the clip were a ring. Sizes count
 * frames on the outside and single samples inside, so offsets are multiplied by the channel count.
 */
#include "platform/audio/AudioClip.h"

#include <algorithm>

namespace platform {

// The sample buffer is sized from the clamped members, which must therefore stay declared before
// it.
AudioClip::AudioClip(std::string name, int lengthFrames, int channels, int frequency)
    : name_(std::move(name)),
      lengthFrames_(std::max(0, lengthFrames)),
      channels_(std::max(1, channels)),
      frequency_(frequency),
      samples_(size_t(lengthFrames_) * size_t(channels_), 0.0f) {}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, std::vector<float> samples, int channels,
                                                  int frequency) {
  channels = std::max(1, channels);
  auto clip = std::make_shared<AudioClip>(std::move(name), 0, channels, frequency);
  // An incomplete last frame is dropped: 7 samples in stereo make 3 frames and 6 samples.
  clip->lengthFrames_ = int(samples.size() / size_t(channels));
  samples.resize(size_t(clip->lengthFrames_) * size_t(channels));
  clip->samples_ = std::move(samples);
  return clip;
}

std::shared_ptr<AudioClip> AudioClip::Create(std::string name, int lengthFrames, int channels, int frequency) {
  return std::make_shared<AudioClip>(std::move(name), lengthFrames, channels, frequency);
}

bool AudioClip::GetData(std::span<float> out, int offsetFrames) const {
  if (samples_.empty() || offsetFrames < 0) return false;
  // In a stereo clip of 4 frames, offset 5 gives 10 % 8 = 2, the start of frame 1.
  size_t pos = (size_t(offsetFrames) * size_t(channels_)) % samples_.size();
  for (float& v : out) {
    v = samples_[pos];
    if (++pos == samples_.size()) pos = 0;
  }
  return true;
}

bool AudioClip::SetData(std::span<const float> data, int offsetFrames) {
  if (samples_.empty() || offsetFrames < 0) return false;
  size_t pos = (size_t(offsetFrames) * size_t(channels_)) % samples_.size();
  for (float v : data) {
    samples_[pos] = v;
    if (++pos == samples_.size()) pos = 0;
  }
  return true;
}

}  // namespace platform
