/*
 * Answers the Time queries from whichever TimeState the Current() pointer selects, and measures
 * real frame lengths with a steady clock. Inside a fixed tick, game time and delta time switch to
 * the fixed values.
 */
#include "platform/time/Time.h"

#include <algorithm>
#include <chrono>

namespace platform {
namespace detail {
TimeState*& TimeState::Current() {
  static TimeState fallback;
  // Returned by reference so that an owner can point it at its own state; until then reads see the
  // defaults in fallback.
  static TimeState* current = &fallback;
  return current;
}
}  // namespace detail

namespace {
detail::TimeState& S() { return *detail::TimeState::Current(); }
}  // namespace

namespace Time {
float GameTime() { return float(GameTimeExact()); }
double GameTimeExact() { return S().inFixedTick ? S().fixedTime : S().gameTime; }
float DeltaTime() { return float(S().inFixedTick ? S().fixedDelta : S().deltaTime); }
float UnscaledDeltaTime() { return float(S().unscaledDelta); }
float FixedDeltaTime() { return float(S().fixedDelta); }
float TimeScale() { return S().timeScale; }
void SetTimeScale(float scale) { S().timeScale = std::max(0.0f, scale); }
std::uint64_t FrameCount() { return S().frameCount; }
double RealTimeSinceStart() { return S().realTime; }
bool InFixedTick() { return S().inFixedTick; }
}  // namespace Time

RealTimeClock::RealTimeClock(double maxFrameSeconds) : maxFrame_(maxFrameSeconds) {}

double RealTimeClock::NextFrameSeconds() {
  auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // Zero marks that no call has been made yet, so there is no interval to measure.
  if (lastNanos_ == 0) {
    lastNanos_ = now;
    return 1.0 / 60.0;
  }
  double seconds = double(now - lastNanos_) * 1e-9;
  lastNanos_ = now;
  // A 2 s stall with a cap of 1/3 yields 1/3; the rest is dropped because lastNanos_ has already
  // moved on.
  return std::clamp(seconds, 0.0, maxFrame_);
}

}  // namespace platform
