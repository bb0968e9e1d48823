/*
 * Captures by polling: Open starts a fresh SDL device, Read empties its queue into the caller's
 * vector, and Close releases it. A zero device_ means nothing is open, while lost_ separately
 * records a failure, so an ordinary close does not count as a disconnection.
 */
#include "platform/render/SdlMicrophoneDevice.h"

#include <SDL.h>

#include "platform/log/Log.h"

namespace platform::render {
namespace {

SDL_AudioDeviceID OpenCapture(const std::string& sdlDevice, int frequency) {
  SDL_AudioSpec want{}, have{};
  want.freq = frequency;
  want.format = AUDIO_F32SYS;
  want.channels = 1;
  want.samples = 512;
  // With no changes allowed, SDL converts to the requested format itself, so `have` needs no
  // checking.
  return SDL_OpenAudioDevice(sdlDevice.empty() ? nullptr : sdlDevice.c_str(), 1, &want, &have, 0);
}

}  // namespace

SdlMicrophoneDevice::SdlMicrophoneDevice(std::string name, std::string sdlDevice)
    : name_(std::move(name)), sdlDevice_(std::move(sdlDevice)) {}

SdlMicrophoneDevice::~SdlMicrophoneDevice() { Close(); }

bool SdlMicrophoneDevice::Available() {
  const SDL_AudioDeviceID probe = OpenCapture("", 16000);
  if (probe == 0) return false;
  SDL_CloseAudioDevice(probe);
  return true;
}

bool SdlMicrophoneDevice::Open(int frequency, double gameTime) {
  (void)gameTime;  // a real device paces itself
  // Releases any earlier device, whose handle the next line would overwrite.
  Close();
  device_ = OpenCapture(sdlDevice_, frequency);
  if (device_ == 0) {
    Log::Error("Microphone '" + name_ + "' cannot capture at " + std::to_string(frequency) + " Hz (" + SDL_GetError() +
               ")");
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool SdlMicrophoneDevice::Read(double gameTime, std::vector<float>& out) {
  (void)gameTime;
  if (device_ == 0) return !lost_;
  float block[1024];
  // Takes up to 1024 samples a pass: 2500 waiting arrive as 1024, 1024 and 452, then a zero ends
  // the loop.
  while (Uint32 bytes = SDL_DequeueAudio(device_, block, sizeof block))
    out.insert(out.end(), block, block + bytes / sizeof(float));
  // Checked after draining, so samples queued before the loss still reach the caller.
  if (SDL_GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED) {
    Log::Error("Microphone '" + name_ + "' was lost");
    lost_ = true;
    Close();
    return false;
  }
  return true;
}

void SdlMicrophoneDevice::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace platform::render
