#pragma once
// The run's random numbers: one generator, seeded once, so that a seed makes a whole run
// reproducible. Main thread only.
#include <cstdint>

namespace platform::Random {
/// Reseeds the generator.
void Seed(std::uint64_t seed);
/// The seed in use (from the clock unless Seed was called).
std::uint64_t CurrentSeed();
/// Uniform integer in [minInclusive, maxExclusive); minInclusive when the range is empty.
int Range(int minInclusive, int maxExclusive);
/// Uniform float in [minInclusive, maxInclusive].
float Range(float minInclusive, float maxInclusive);
/// Uniform float in [0, 1].
float Value();
}  // namespace platform::Random
