#pragma once
// The shortest decimal text that reads back as the same float ("0.75", "1", "1e-05"), the way
// the log shows computed figures.
#include <charconv>
#include <string>

namespace quillfern::velmora {

/// Shortest round-trip decimal form of `value`.
inline std::string NumberText(float value) {
  char buffer[32];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace quillfern::velmora
