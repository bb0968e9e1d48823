#include "platform/audio/AudioOutput.h"

#include <algorithm>

#include "platform/audio/AudioSource.h"

namespace platform {
namespace {

bool Audible(const AudioSource& source) {
  return source.IsPlaying() && source.IsActiveAndEnabled() && source.clip && source.clip->LengthFrames() > 0;
}

// The clip's sample for one output channel: mono clips feed every channel, a mono output hears
// the average of the clip's channels, otherwise channels map one to one (wrapping).
float SampleFor(const AudioClip& clip, int frame, int outChannel, int outChannels) {
  const int clipChannels = clip.Channels();
  const float* samples = clip.Samples().data() + size_t(frame) * size_t(clipChannels);
  if (clipChannels == 1) return samples[0];
  if (outChannels == 1) {
    float sum = 0.0f;
    for (int c = 0; c < clipChannels; ++c) sum += samples[c];
    return sum / float(clipChannels);
  }
  return samples[outChannel % clipChannels];
}

double& AudioClock() {
  static double seconds = 0.0;
  return seconds;
}

}  // namespace

double AudioOutput::ClockSeconds() { return AudioClock(); }

void AudioOutput::Mix(float* out, int frames, int channels, int rate) {
  if (frames <= 0 || channels <= 0 || rate <= 0) return;
  AudioClock() += double(frames) / double(rate);
  std::fill(out, out + size_t(frames) * size_t(channels), 0.0f);
  // A copy: a source finishing here may be destroyed by game code before the next mix, never during.
  auto sources = AudioSource::All();
  for (AudioSource* source : sources)
    if (Audible(*source)) MixSource(*source, out, frames, channels, rate);
  for (size_t i = 0; i < size_t(frames) * size_t(channels); ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

void AudioOutput::MixSource(AudioSource& source, float* out, int frames, int channels, int rate) {
  AudioClipPtr clip = source.clip;  // keeps the samples alive for this buffer
  const double step = double(clip->Frequency()) / double(rate);
  const float gain = source.mute ? 0.0f : source.volume;
  for (int f = 0; f < frames && source.IsPlaying(); ++f) {
    const int frame = std::min(int(source.Position()), clip->LengthFrames() - 1);
    for (int c = 0; c < channels; ++c) out[size_t(f) * size_t(channels) + size_t(c)] += gain * SampleFor(*clip, frame, c, channels);
    source.Advance(step);
  }
}

void AudioOutput::Advance(double seconds) {
  if (seconds <= 0.0) return;
  AudioClock() += seconds;
  auto sources = AudioSource::All();
  for (AudioSource* source : sources)
    if (Audible(*source)) source->Advance(seconds * double(source->clip->Frequency()));
}

}  // namespace platform
