/*
 * Captures through SDL's queue: Open starts a device without a callback, so SDL gathers its audio
 * until Read takes it out. The device id tells open from closed, and 0 means closed. Each
 * successful start of the audio subsystem is matched by one quit, because SDL counts them; the
 * destructor and CaptureDeviceNames both depend on this.
 */
#include "platform/audio/MicrophoneSdlDevice.h"

#include <SDL.h>

#include "platform/log/Log.h"

namespace platform {
namespace {

constexpr int kCapture = 1;
// Sample frames per driver buffer: about 23 ms at 44.1 kHz, short enough for a per-frame level.
constexpr Uint16 kBufferFrames = 1024;

bool StartAudio() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) return true;
  Log::Error(std::string("Microphone: SDL audio could not start: ") + SDL_GetError());
  return false;
}

}  // namespace

// name_ is built from the stored sdlName_, as the parameter has been moved from by then; this
// needs sdlName_ to be declared before name_.
MicrophoneSdlDevice::MicrophoneSdlDevice(std::string sdlName)
    : sdlName_(std::move(sdlName)), name_(sdlName_.empty() ? kDefaultName : sdlName_), sdlReady_(StartAudio()) {}

MicrophoneSdlDevice::~MicrophoneSdlDevice() {
  Close();
  if (sdlReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> MicrophoneSdlDevice::CaptureDeviceNames() {
  std::vector<std::string> names;
  if (!StartAudio()) return names;
  const int count = SDL_GetNumAudioDevices(kCapture);
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, kCapture)) names.emplace_back(name);
  // Undoes only this call's start, so devices that hold the subsystem keep it running.
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return names;
}

bool MicrophoneSdlDevice::IsConnected() const {
  if (!sdlReady_) return false;
  if (device_ != 0) return SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
  const int count = SDL_GetNumAudioDevices(kCapture);
  if (sdlName_.empty()) return count != 0;  // -1: the driver cannot list, but may still open its default
  // A count of -1 skips the loop, so a named device reads as disconnected when the driver cannot
  // list.
  for (int i = 0; i < count; ++i)
    if (const char* name = SDL_GetAudioDeviceName(i, kCapture); name && sdlName_ == name) return true;
  return false;
}

bool MicrophoneSdlDevice::Open(int frequency, double) {
  Close();
  if (!sdlReady_ || frequency <= 0) return false;
  SDL_AudioSpec wanted{};
  wanted.freq = frequency;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = 1;
  wanted.samples = kBufferFrames;
  SDL_AudioSpec obtained{};
  // No changes allowed: SDL converts whatever the hardware gives to exactly this format.
  device_ = SDL_OpenAudioDevice(sdlName_.empty() ? nullptr : sdlName_.c_str(), kCapture, &wanted, &obtained, 0);
  if (device_ == 0) {
    Log::Error("Microphone: cannot open '" + name_ + "' for capture at " + std::to_string(frequency) +
               " Hz: " + SDL_GetError());
    return false;
  }
  // SDL opens devices paused; without this call no audio would arrive.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool MicrophoneSdlDevice::Read(double, std::vector<float>& out) {
  if (device_ == 0) return true;
  // SDL counts bytes, so 4096 queued bytes are 1024 samples.
  const size_t queued = SDL_GetQueuedAudioSize(device_) / sizeof(float);
  if (queued > 0) {
    const size_t base = out.size();
    out.resize(base + queued);
    const Uint32 got = SDL_DequeueAudio(device_, out.data() + base, Uint32(queued * sizeof(float)));
    // Trims the space to what was really taken out, which may be less than asked for.
    out.resize(base + got / sizeof(float));
  }
  // Asked after the queue is emptied, so audio that came before a loss is still handed over.
  return SDL_GetAudioDeviceStatus(device_) != SDL_AUDIO_STOPPED;
}

void MicrophoneSdlDevice::Close() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);
  device_ = 0;
}

}  // namespace platform
