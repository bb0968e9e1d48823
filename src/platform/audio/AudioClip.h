#pragma once
// A named block of float samples in [-1, 1], interleaved by channel. Shared between the sources
// that play it and the records that keep it (std::shared_ptr).
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

class AudioClip {
 public:
  /// A silent clip of `lengthFrames` sample frames.
  AudioClip(std::string name, int lengthFrames, int channels, int frequency);
  /// Builds a clip that owns `samples` (interleaved; size must be a multiple of `channels`).
  static std::shared_ptr<AudioClip> FromSamples(std::string name, std::vector<float> samples, int channels,
                                                int frequency);
  /// Creates an empty clip of the given shape, shared.
  static std::shared_ptr<AudioClip> Create(std::string name, int lengthFrames, int channels, int frequency);

  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  /// Length in sample frames (one frame holds one sample per channel).
  int LengthFrames() const { return lengthFrames_; }
  /// Length in seconds.
  float LengthSeconds() const { return frequency_ > 0 ? float(lengthFrames_) / float(frequency_) : 0.0f; }
  int Channels() const { return channels_; }
  /// Sample rate in hertz.
  int Frequency() const { return frequency_; }

  /// Copies out.size() interleaved values starting at frame `offsetFrames`; reading past the end
  /// wraps to the start (clips used as rings). False when the clip is empty or the offset is
  /// negative.
  bool GetData(std::span<float> out, int offsetFrames) const;
  /// Writes data.size() interleaved values at frame `offsetFrames`, wrapping at the end.
  bool SetData(std::span<const float> data, int offsetFrames);

  /// All samples, interleaved.
  const std::vector<float>& Samples() const { return samples_; }
  std::vector<float>& MutableSamples() { return samples_; }

 private:
  std::string name_;
  int lengthFrames_;
  int channels_;
  int frequency_;
  std::vector<float> samples_;
};

using AudioClipPtr = std::shared_ptr<AudioClip>;

}  // namespace platform
