#pragma once
// Detects a burst of screen taps: enough taps inside a short time window (five within one
// second by default) is how a trainee on a phone skips a step without a keyboard.
#include <vector>

namespace quillfern::Interaction {

class MultiTap {
 public:
  /// Taps that must lie inside the window for Evaluate to fire.
  int numTapsToTrigger = 5;
  /// Length of the window in seconds of game time.
  float timeframe = 1.0f;
  /// Game times (seconds) of the taps still inside the window, oldest first.
  std::vector<float> tapTimestamps;

  /// Records a tap at `timestamp` (seconds of game time).
  void AddTap(float timestamp);
  /// Drops the taps older than the window ending at `timeNow` (seconds) and returns whether at
  /// least numTapsToTrigger remain. The remaining taps are kept, so a burst keeps firing until it
  /// ages out.
  bool Evaluate(float timeNow);
};

}  // namespace quillfern::Interaction
