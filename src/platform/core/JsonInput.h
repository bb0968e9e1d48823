#pragma once
// Reading JSON that comes from outside the program (content files, trainee scripts, the settings
// file, service messages): the text decides neither how deep the readers recurse nor what a
// number silently turns into.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// Deepest nesting of arrays and objects ParseJsonInput accepts; shipped content needs about 15.
inline constexpr int kJsonMaxDepth = 100;

/// Why a text is not usable JSON, and the byte offset it was found at.
struct JsonProblem {
  std::string message;
  size_t byte = 0;
};

/// Parses `text` into `out`. False, with `problem` filled in, when the text is malformed, nests
/// arrays and objects deeper than kJsonMaxDepth, or holds a number beyond a double's range.
bool ParseJsonInput(std::string_view text, nlohmann::json& out, JsonProblem& problem);

/// True when `value` is an integer, of whatever size it was written, within [lo, hi].
bool IsIntegerIn(const nlohmann::json& value, long long lo, long long hi);

/// True when `value` is a number within [lo, hi] (never true for an infinite or NaN value).
bool IsNumberIn(const nlohmann::json& value, double lo, double hi);

}  // namespace platform
