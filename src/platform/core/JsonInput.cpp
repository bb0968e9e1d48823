#include "platform/core/JsonInput.h"

#include <nlohmann/json.hpp>

#include <cmath>

namespace platform {
namespace {

// Offset of the first bracket that opens a level beyond `limit`, or npos. Brackets inside strings
// do not count; the text need not be valid JSON (the parser reports that).
size_t TooDeepAt(std::string_view text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > limit) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::string_view::npos;
}

// Finds where the parser gives up: the DOM parser's out-of-range error carries no position.
struct ProblemFinder : nlohmann::json_sax<nlohmann::json> {
  size_t byte = 0;
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception&) override {
    byte = position;
    return false;
  }
};

}  // namespace

bool ParseJsonInput(std::string_view text, nlohmann::json& out, JsonProblem& problem) {
  if (const size_t at = TooDeepAt(text, kJsonMaxDepth); at != std::string_view::npos) {
    problem = {"arrays and objects nest deeper than " + std::to_string(kJsonMaxDepth) + " levels", at};
    return false;
  }
  try {
    out = nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::parse_error& e) {
    problem = {e.what(), e.byte};
  } catch (const nlohmann::json::exception& e) {
    // The parser's only other complaint is a number too large for a double (1e400).
    ProblemFinder finder;
    nlohmann::json::sax_parse(text, &finder);
    problem = {std::string("a number out of range: ") + e.what(), finder.byte};
  }
  return false;
}

bool IsIntegerIn(const nlohmann::json& value, long long lo, long long hi) {
  if (value.is_number_unsigned()) {
    const auto v = value.get<unsigned long long>();
    return hi >= 0 && v <= static_cast<unsigned long long>(hi) && (lo <= 0 || v >= static_cast<unsigned long long>(lo));
  }
  if (!value.is_number_integer()) return false;
  const auto v = value.get<long long>();
  return v >= lo && v <= hi;
}

bool IsNumberIn(const nlohmann::json& value, double lo, double hi) {
  if (!value.is_number()) return false;
  const double v = value.get<double>();
  return std::isfinite(v) && v >= lo && v <= hi;
}

}  // namespace platform
