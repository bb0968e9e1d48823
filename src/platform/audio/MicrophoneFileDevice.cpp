/*
 * Places clips on a game-time line and hands out the stretch that falls within an open capture.
 * Feed and the first successful Open queue the clips as segments; Read converts them to the open
 * rate, lays them over silence and counts the frames handed out in framesRead_, which Open resets.
 * Segments keep their times while the device is closed, so whatever played meanwhile is skipped.
 */
#include "platform/audio/MicrophoneFileDevice.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/Resampler.h"
#include "platform/time/Time.h"

namespace platform {

struct MicrophoneFileDevice::Segment {
  AudioClipPtr clip;
  double startTime = 0.0;       // game time of the clip's first sample
  double endTime = 0.0;         // game time just after its last sample
  int rate = 0;                 // rate of `samples`; 0 until converted
  std::vector<float> samples;   // mono, at the open rate
};

namespace {

// The frame's game time even when asked from inside a fixed tick, so that capture is paced by
// frames alone.
double FrameTime() { return detail::TimeState::Current()->gameTime; }

std::vector<float> ToRate(const AudioClip& clip, int rate) {
  std::vector<float> mono = MixToMono(clip);
  if (clip.Frequency() == rate) return mono;
  Resampler resampler(clip.Frequency(), rate);
  std::vector<float> out;
  resampler.Process(mono, out);
  resampler.Flush(out);
  return out;
}

}  // namespace

MicrophoneFileDevice::MicrophoneFileDevice(std::string name, AudioClipPtr clip)
    : name_(std::move(name)), pendingClip_(std::move(clip)) {}

MicrophoneFileDevice::~MicrophoneFileDevice() = default;

void MicrophoneFileDevice::Feed(AudioClipPtr clip) {
  if (!clip || clip->Frequency() <= 0 || clip->LengthFrames() == 0) return;
  // With audio queued until 5.0 s, a clip fed at 3.0 starts at 5.0, while one fed at 7.0 starts at
  // once and leaves silence between.
  Queue(std::move(clip), std::max(FrameTime(), playsUntil_));
}

void MicrophoneFileDevice::Queue(AudioClipPtr clip, double startTime) {
  Segment segment;
  segment.startTime = startTime;
  segment.endTime = startTime + double(clip->LengthFrames()) / double(clip->Frequency());
  segment.clip = std::move(clip);
  // The clip queued by Open starts at the open time and may end before audio fed earlier, so the
  // later end is kept.
  playsUntil_ = std::max(playsUntil_, segment.endTime);
  segments_.push_back(std::move(segment));
}

void MicrophoneFileDevice::DisconnectAt(double gameTime) { disconnectTime_ = gameTime; }

bool MicrophoneFileDevice::IsPlaying() const { return pendingClip_ != nullptr || FrameTime() < playsUntil_; }

bool MicrophoneFileDevice::IsConnected() const { return FrameTime() < disconnectTime_; }

bool MicrophoneFileDevice::Open(int frequency, double gameTime) {
  if (frequency <= 0 || !IsConnected()) return false;
  frequency_ = frequency;
  openTime_ = gameTime;
  framesRead_ = 0;
  if (pendingClip_ && pendingClip_->Frequency() > 0) Queue(std::move(pendingClip_), gameTime);
  // Also drops a clip without a usable frequency, which would otherwise keep IsPlaying true.
  pendingClip_.reset();
  return true;
}

bool MicrophoneFileDevice::Read(double gameTime, std::vector<float>& out) {
  if (frequency_ <= 0) return true;
  const bool lost = gameTime >= disconnectTime_;
  const std::int64_t due = detail::FramesDue(openTime_, frequency_, std::min(gameTime, disconnectTime_));
  if (due <= framesRead_) return !lost;
  const size_t base = out.size();
  out.resize(base + size_t(due - framesRead_), 0.0f);
  for (Segment& segment : segments_) {
    // Converted once per open rate and kept across reads; reopening at another rate converts
    // again.
    if (segment.rate != frequency_) {
      segment.samples = ToRate(*segment.clip, frequency_);
      segment.rate = frequency_;
    }
    // The segment's first frame counted from the open, negative if it began earlier. At 1000 Hz, a
    // start 0.5 s after the open gives 500; a read from 480 to 520 then yields 20 zeros and 20
    // samples.
    const std::int64_t first = std::llround((segment.startTime - openTime_) * double(frequency_));
    const std::int64_t from = std::max(first, framesRead_);
    const std::int64_t to = std::min(first + std::int64_t(segment.samples.size()), due);
    for (std::int64_t frame = from; frame < to; ++frame)
      out[base + size_t(frame - framesRead_)] = segment.samples[size_t(frame - first)];
  }
  framesRead_ = due;
  // Segments that have played out are never heard again.
  std::erase_if(segments_, [&](const Segment& s) {
    return std::llround((s.startTime - openTime_) * double(frequency_)) + std::int64_t(s.samples.size()) <= due;
  });
  return !lost;
}

void MicrophoneFileDevice::Close() { frequency_ = 0; }

}  // namespace platform
