/*
 * Keeps each source in a process-wide list from construction to destruction, where outputs find
 * it. Play and Stop switch the state and Advance moves the fractional position; a stop, whether
 * asked for, at the clip's end or on disabling, rewinds to 0.
 */
#include "platform/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "platform/content/Registry.h"

namespace platform {

VELMORA_REGISTER_ROOT(AudioSource) {
  type.Field("clip", &AudioSource::clip)
      .Field("loop", &AudioSource::loop)
      .Field("volume", &AudioSource::volume)
      .Field("mute", &AudioSource::mute);
}

namespace {
std::vector<AudioSource*>& Live() {
  static std::vector<AudioSource*> sources;
  return sources;
}
// Positions come from sums of frame durations; a sum a hair short of the clip's end is the end.
constexpr double kEndTolerance = 1e-6;
}  // namespace

AudioSource::AudioSource() { Live().push_back(this); }

AudioSource::~AudioSource() { std::erase(Live(), this); }

const std::vector<AudioSource*>& AudioSource::All() { return Live(); }

void AudioSource::Play() {
  if (!clip) return;
  if (playing_) position_ = 0.0;
  playing_ = true;
}

void AudioSource::Stop() {
  playing_ = false;
  position_ = 0.0;
}

void AudioSource::SetPosition(double frames) {
  double length = clip ? double(clip->LengthFrames()) : 0.0;
  // The last frame is the limit, so seeking to 100 in a 100-frame clip gives 99. The inner max
  // keeps the range valid for std::clamp when there is no clip or an empty one.
  position_ = std::clamp(frames, 0.0, std::max(length - 1.0, 0.0));
}

void AudioSource::SetTimeSamples(int frames) { SetPosition(double(frames)); }

float AudioSource::Time() const {
  return clip && clip->Frequency() > 0 ? float(position_ / double(clip->Frequency())) : 0.0f;
}

void AudioSource::SetTime(float seconds) {
  if (clip) SetPosition(double(seconds) * double(clip->Frequency()));
}

void AudioSource::Advance(double clipFrames) {
  if (!playing_) return;
  double length = clip ? double(clip->LengthFrames()) : 0.0;
  if (length <= 0.0) {
    Stop();
    return;
  }
  position_ += clipFrames;
  if (position_ + kEndTolerance < length) return;
  if (!loop) {
    Stop();
    return;
  }
  // The overshoot carries into the next pass: in a 100-frame clip, 99.5 plus 2 gives 101.5, which
  // wraps to 1.5.
  position_ = std::fmod(position_, length);
  if (length - position_ <= kEndTolerance) position_ = 0.0;
}

void AudioSource::OnDisable() { Stop(); }

}  // namespace platform
