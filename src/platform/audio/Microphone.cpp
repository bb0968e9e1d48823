/*
 * Records from capture devices into clips. Start opens a device and adds a capture; BeginFrame
 * then has Advance pull new samples for each running capture through one shared scratch buffer,
 * until End removes the capture, its clip fills or its device is lost. Captures are looked up by
 * device rather than by name, so an empty name and the default device's own name reach the same
 * one.
 */
#include "platform/audio/Microphone.h"

#include <algorithm>

#include "platform/log/Log.h"

namespace platform {

// One recording, at most one per device. It stays in the list after stopping by itself, with
// `recording` false, so that GetPosition can still tell where it stopped.
struct Microphone::Capture {
  MicrophoneBackend* device = nullptr;
  AudioClipPtr clip;
  bool loop = false;
  int position = 0;
  bool recording = false;
};

namespace {

Microphone*& CurrentMicrophone() {
  static Microphone* current = nullptr;
  return current;
}

}  // namespace

Microphone::Microphone() : engine_(&Engine::Current()), previous_(CurrentMicrophone()) {
  engine_->AddSystem(this);
  CurrentMicrophone() = this;
}

Microphone::~Microphone() {
  for (auto& capture : captures_)
    if (capture->recording) capture->device->Close();
  engine_->RemoveSystem(this);
  if (CurrentMicrophone() == this) CurrentMicrophone() = previous_;
}

Microphone* Microphone::Current() { return CurrentMicrophone(); }

MicrophoneBackend& Microphone::AddDevice(std::unique_ptr<MicrophoneBackend> device) {
  // Devices are held by pointer, so the returned reference and the captures' device pointers stay
  // valid when the vector grows.
  devices_.push_back(std::move(device));
  return *devices_.back();
}

std::vector<std::string> Microphone::Devices() const {
  std::vector<std::string> names;
  for (const auto& device : devices_)
    if (device->IsConnected()) names.push_back(device->Name());
  return names;
}

MicrophoneBackend* Microphone::FindDevice(const std::string& deviceName) const {
  if (devices_.empty()) return nullptr;
  if (deviceName.empty()) return devices_.front().get();
  for (const auto& device : devices_)
    if (device->Name() == deviceName) return device.get();
  return nullptr;
}

Microphone::Capture* Microphone::FindCapture(const std::string& deviceName) const {
  MicrophoneBackend* device = FindDevice(deviceName);
  if (!device) return nullptr;
  for (const auto& capture : captures_)
    if (capture->device == device) return capture.get();
  return nullptr;
}

AudioClipPtr Microphone::Start(const std::string& deviceName, bool loop, int lengthSec, int frequency) {
  if (lengthSec <= 0 || frequency <= 0) {
    Log::Error("Microphone: cannot start '" + deviceName + "' for " + std::to_string(lengthSec) + " s at " +
               std::to_string(frequency) + " Hz (expected a positive length and frequency)");
    return nullptr;
  }
  MicrophoneBackend* device = FindDevice(deviceName);
  if (!device || !device->IsConnected()) return nullptr;
  // The old capture must go before Open, since its End would otherwise close the newly opened
  // device. If Open then fails, the device is left with no capture.
  End(deviceName);
  if (!device->Open(frequency, detail::TimeState::Current()->gameTime)) return nullptr;
  auto capture = std::make_unique<Capture>();
  capture->device = device;
  capture->clip = AudioClip::Create("Microphone", lengthSec * frequency, 1, frequency);
  capture->loop = loop;
  capture->recording = true;
  captures_.push_back(std::move(capture));
  return captures_.back()->clip;
}

int Microphone::GetPosition(const std::string& deviceName) const {
  const Capture* capture = FindCapture(deviceName);
  return capture ? capture->position : 0;
}

bool Microphone::IsRecording(const std::string& deviceName) const {
  const Capture* capture = FindCapture(deviceName);
  return capture && capture->recording;
}

void Microphone::End(const std::string& deviceName) {
  Capture* capture = FindCapture(deviceName);
  if (!capture) return;
  // A capture that stopped by itself had its device closed in Advance already.
  if (capture->recording) capture->device->Close();
  std::erase_if(captures_, [&](const auto& c) { return c.get() == capture; });
}

void Microphone::BeginFrame() {
  const double gameTime = detail::TimeState::Current()->gameTime;
  for (auto& capture : captures_)
    if (capture->recording) Advance(*capture, gameTime);
}

void Microphone::Advance(Capture& capture, double gameTime) {
  scratch_.clear();
  // On a loss, the samples read before it are still written below, and only then does the capture
  // stop.
  const bool connected = capture.device->Read(gameTime, scratch_);
  const int length = capture.clip->LengthFrames();
  size_t count = scratch_.size();
  // Without looping, samples beyond the clip's end are dropped: at position 90 of 100, 25 new
  // samples are cut to 10.
  if (!capture.loop) count = std::min(count, size_t(length - capture.position));
  capture.clip->SetData(std::span<const float>(scratch_.data(), count), capture.position);
  // When looping, the same 25 samples move the position from 90 to 115 % 100 = 15.
  capture.position = capture.loop ? int((size_t(capture.position) + count) % size_t(length))
                                  : capture.position + int(count);
  const bool full = !capture.loop && capture.position >= length;
  if (connected && !full) return;
  capture.recording = false;
  capture.device->Close();
}

}  // namespace platform
