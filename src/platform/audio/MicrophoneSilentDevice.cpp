/*
 * Counts silence by game time: Open sets the rate and start, Read appends the zeros not yet handed
 * out, and Close stops the count.
 */
#include "platform/audio/MicrophoneSilentDevice.h"

#include <algorithm>

namespace platform {

MicrophoneSilentDevice::MicrophoneSilentDevice(std::string name) : name_(std::move(name)) {}

bool MicrophoneSilentDevice::Open(int frequency, double gameTime) {
  frequency_ = frequency;
  openTime_ = gameTime;
  framesRead_ = 0;
  return frequency > 0;
}

bool MicrophoneSilentDevice::Read(double gameTime, std::vector<float>& out) {
  if (frequency_ <= 0) return true;
  const std::int64_t due = detail::FramesDue(openTime_, frequency_, gameTime);
  // At 1000 Hz, half a second after opening and with 480 frames read, 20 zeros are added.
  if (due > framesRead_) out.resize(out.size() + size_t(due - framesRead_), 0.0f);
  framesRead_ = std::max(framesRead_, due);
  return true;
}

void MicrophoneSilentDevice::Close() { frequency_ = 0; }

}  // namespace platform
