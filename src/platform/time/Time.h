#pragma once
// Game time, frame time and the fixed tick of the current engine. Game time is scaled seconds
// since the engine started, the time at the start of the current frame; inside a fixed tick it
// is the fixed time and the frame time is the fixed step.
#include <cstdint>

namespace platform {

namespace Time {
/// Scaled seconds since start, constant within a frame (fixed time inside a fixed tick).
float GameTime();
/// Same as GameTime, in double precision.
double GameTimeExact();
/// Scaled seconds of the last frame (the fixed step inside a fixed tick).
float DeltaTime();
/// Unscaled seconds of the last frame.
float UnscaledDeltaTime();
/// Seconds between two fixed ticks (default 1/50).
float FixedDeltaTime();
/// Factor applied to real frame durations; 0 pauses game time.
float TimeScale();
void SetTimeScale(float scale);
/// Frames started since the engine began (the first frame is 1).
std::uint64_t FrameCount();
/// Unscaled seconds since the engine started, from the engine's clock (simulated in headless runs).
double RealTimeSinceStart();
/// True while the engine runs a fixed tick.
bool InFixedTick();
}  // namespace Time

/// Where frame durations come from.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Unscaled seconds since the previous call (the first call returns the first frame's length).
  virtual double NextFrameSeconds() = 0;
};

/// A fixed simulated step per frame: headless runs and tests.
class SimulatedClock : public Clock {
 public:
  /// `framesPerSecond` simulated frames per second of game time (default 72).
  explicit SimulatedClock(double framesPerSecond = 72.0) : step_(1.0 / framesPerSecond) {}
  double NextFrameSeconds() override { return step_; }
  double Step() const { return step_; }

 private:
  double step_;
};

/// The wall clock: interactive runs. Long stalls are capped so that game time never jumps more
/// than `maxFrameSeconds` in one frame.
class RealTimeClock : public Clock {
 public:
  explicit RealTimeClock(double maxFrameSeconds = 1.0 / 3.0);
  double NextFrameSeconds() override;

 private:
  double maxFrame_;
  std::int64_t lastNanos_ = 0;
};

namespace detail {
/// The numbers behind Time::, owned by the engine.
struct TimeState {
  double gameTime = 0;
  double fixedTime = 0;
  double deltaTime = 0;
  double unscaledDelta = 0;
  double fixedDelta = 1.0 / 50.0;
  double realTime = 0;
  float timeScale = 1.0f;
  std::uint64_t frameCount = 0;
  bool inFixedTick = false;
  static TimeState*& Current();
};
}  // namespace detail

}  // namespace platform
