/*
 * Counts taps in a sliding window, dropping expired ones before comparing the rest with the
 * threshold.
 */
#include "flow/MultiTap.h"

#include <algorithm>

namespace quillfern::Interaction {

void MultiTap::AddTap(float timestamp) { tapTimestamps.push_back(timestamp); }

bool MultiTap::Evaluate(float timeNow) {
  // A tap exactly timeframe old still counts: with 1 second, a tap at 2.0 stays at 3.0 and goes at
  // 3.5.
  std::erase_if(tapTimestamps, [&](float tap) { return timeNow > tap + timeframe; });
  return int(tapTimestamps.size()) >= numTapsToTrigger;
}

}  // namespace quillfern::Interaction
