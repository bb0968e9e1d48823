/*
 * Turns the growth in game time since the last frame, or since construction, into one Advance call
 * per frame.
 */
#include "platform/audio/AudioHeadlessOutput.h"

#include "platform/time/Time.h"

namespace platform {

AudioHeadlessOutput::AudioHeadlessOutput() : lastGameTime_(Engine::HasCurrent() ? Time::GameTimeExact() : 0.0) {}

void AudioHeadlessOutput::BeginFrame() {
  const double now = Time::GameTimeExact();
  Advance(now - lastGameTime_);
  lastGameTime_ = now;
}

}  // namespace platform
