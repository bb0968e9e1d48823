#include "platform/random/Random.h"

#include <chrono>
#include <random>

namespace platform::Random {
namespace {
struct State {
  std::uint64_t seed = std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937_64 engine{seed};
};
State& S() {
  static State state;
  return state;
}
}  // namespace

void Seed(std::uint64_t seed) {
  S().seed = seed;
  S().engine.seed(seed);
}
std::uint64_t CurrentSeed() { return S().seed; }

int Range(int minInclusive, int maxExclusive) {
  if (maxExclusive <= minInclusive) return minInclusive;
  return std::uniform_int_distribution<int>(minInclusive, maxExclusive - 1)(S().engine);
}

float Range(float minInclusive, float maxInclusive) {
  if (maxInclusive <= minInclusive) return minInclusive;
  // uniform_real_distribution is half-open; widen by one ulp so the maximum can come out.
  float upper = std::nextafter(maxInclusive, maxInclusive + 1.0f);
  float v = std::uniform_real_distribution<float>(minInclusive, upper)(S().engine);
  return v > maxInclusive ? maxInclusive : v;
}

float Value() { return Range(0.0f, 1.0f); }

}  // namespace platform::Random
