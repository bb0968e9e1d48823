/*
 * Turns elapsed game time into whole device frames, has Mix fill them and pushes the samples onto
 * SDL's queue. Open settles the rate and channel count from which all later sizes are computed.
 * Each BeginFrame passes its leftover fraction of a frame to the next, so rounding does not add up
 * to drift.
 */
#include "platform/render/SdlAudioOutput.h"

#include <SDL.h>

#include <cmath>
#include <string>

#include "platform/time/Time.h"

namespace platform::render {

std::unique_ptr<SdlAudioOutput> SdlAudioOutput::Open(std::string& error) {
  SDL_AudioSpec want{}, have{};
  want.freq = 48000;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  want.samples = 1024;
  // Only rate and channel count may differ from the request; samples stay 32-bit float, as the
  // byte arithmetic below requires.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device == 0) {
    error = std::string("no sound output device (") + SDL_GetError() + ")";
    return nullptr;
  }
  // SDL opens devices paused; without this the queue would never drain.
  SDL_PauseAudioDevice(device, 0);
  return std::unique_ptr<SdlAudioOutput>(new SdlAudioOutput(device, have.freq, have.channels));
}

// Starting from the current game time keeps the first frame from mixing everything that passed
// before opening.
SdlAudioOutput::SdlAudioOutput(unsigned device, int rate, int channels)
    : device_(device), rate_(rate), channels_(channels),
      lastGameTime_(Engine::HasCurrent() ? Time::GameTimeExact() : 0.0) {}

SdlAudioOutput::~SdlAudioOutput() { SDL_CloseAudioDevice(device_); }

double SdlAudioOutput::QueuedSeconds() const {
  return double(SDL_GetQueuedAudioSize(device_)) / double(sizeof(float) * size_t(channels_) * size_t(rate_));
}

void SdlAudioOutput::BeginFrame() {
  const double now = Time::GameTimeExact();
  const double due = (now - lastGameTime_) * double(rate_) + carryFrames_;
  lastGameTime_ = now;
  // At 48000 Hz, 0.01001 s gives 480.48: 480 frames are mixed and 0.48 is carried. Game time that
  // ran backwards gives a negative value, which is cleared.
  if (due < 1.0) {
    carryFrames_ = std::max(due, 0.0);
    return;
  }
  const int frames = int(std::floor(due));
  carryFrames_ = due - double(frames);
  buffer_.resize(size_t(frames) * size_t(channels_));
  Mix(buffer_.data(), frames, channels_, rate_);
  // The positions have moved on either way; only the hearing is dropped when far ahead.
  const double queued = QueuedSeconds();
  if (queued >= kMaxQueuedSeconds) return;
  // At 48000 Hz in stereo the lead is 2400 frames, or 4800 floats.
  if (queued == 0.0) {
    const std::vector<float> lead(size_t(kLeadSeconds * rate_) * size_t(channels_), 0.0f);
    SDL_QueueAudio(device_, lead.data(), Uint32(lead.size() * sizeof(float)));
  }
  SDL_QueueAudio(device_, buffer_.data(), Uint32(buffer_.size() * sizeof(float)));
}

}  // namespace platform::render
