#include "platform/render/DesktopAudio.h"

#include <SDL.h>

#include "platform/audio/AudioHeadlessOutput.h"
#include "platform/audio/MicrophoneSdlDevice.h"
#include "platform/audio/MicrophoneSilentDevice.h"
#include "platform/log/Log.h"
#include "platform/render/SdlAudioOutput.h"

namespace platform::render {

DesktopAudio::DesktopAudio(Engine& engine, bool microphone) : engine_(engine) {
  audioInit_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
  OpenOutput();
  if (microphone) OpenMicrophone();
}

void DesktopAudio::OpenOutput() {
  std::string error = audioInit_ ? "" : std::string("no sound system (") + SDL_GetError() + ")";
  std::unique_ptr<SdlAudioOutput> device = audioInit_ ? SdlAudioOutput::Open(error) : nullptr;
  soundDevice_ = device != nullptr;
  if (device) {
    Log::Info("Sound output: " + std::string(SDL_GetCurrentAudioDriver()) + ", " + std::to_string(device->Rate()) +
              " Hz, " + std::to_string(device->Channels()) + " channels");
    output_ = std::move(device);
  } else {
    Log::Warning("No sound: " + error + "; audio keeps its timing without being heard");
    output_ = std::make_unique<AudioHeadlessOutput>();
  }
  engine_.AddSystem(output_.get());
}

void DesktopAudio::OpenMicrophone() {
  microphone_ = std::make_unique<Microphone>();
  auto capture = audioInit_ ? std::make_unique<MicrophoneSdlDevice>() : nullptr;
  microphoneDevice_ = capture && capture->IsConnected();
  if (microphoneDevice_) {
    microphone_->AddDevice(std::move(capture));
  } else {
    Log::Warning("No microphone found; the microphone records silence");
    microphone_->AddDevice<MicrophoneSilentDevice>();
  }
}

DesktopAudio::~DesktopAudio() {
  microphone_.reset();  // closes the capture before the subsystem goes
  engine_.RemoveSystem(output_.get());
  output_.reset();
  if (audioInit_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

}  // namespace platform::render
