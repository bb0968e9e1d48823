#pragma once
// How much a content loader writes to the log beyond its warnings and errors.
#include <cstdint>

namespace quillfern::debug {

/// None: warnings and errors only. Debug: also each step of loading.
enum class LogLevel : std::int32_t { None = 0, Debug = 1 };

}  // namespace quillfern::debug
