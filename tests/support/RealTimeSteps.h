#pragma once
// Stepping an engine in real time, for tests whose work happens on worker threads (HTTP
// transfers) that simulated frames would outrun.
#include <chrono>
#include <functional>
#include <thread>

#include "platform/scene/Engine.h"

namespace testing_support {

/// Steps `engine` one frame per millisecond until `done`; false when `deadline` passes first.
inline bool StepUntilReal(platform::Engine& engine, const std::function<bool()>& done,
                          std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support
