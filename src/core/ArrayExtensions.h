#pragma once
// In-place shuffling of arrays, from the run's random generator (a seed reproduces it).
#include <utility>
#include <vector>

#include "platform/random/Random.h"

namespace quillfern::util {

class ArrayExtensions {
 public:
  /// Shuffles `array` in place (each position i swaps with a uniform pick of i..n-1) and returns it.
  template <class T>
  static std::vector<T>& Randomized(std::vector<T>& array) {
    const int n = int(array.size());
    for (int i = 0; i < n; ++i) {
      int r = platform::Random::Range(0, n - i);
      std::swap(array[size_t(i)], array[size_t(i + r)]);
    }
    return array;
  }
};

}  // namespace quillfern::util
