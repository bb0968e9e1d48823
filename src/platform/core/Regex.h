#pragma once
// Regular expressions with look-ahead and look-behind (PCRE2 syntax), matched over bytes. A
// pattern is compiled once and may be used from any thread. Matching stops with an error, never
// hangs, when a subject makes the pattern backtrack beyond PCRE2's match limit.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class Regex {
 public:
  /// Where one match lies in the subject, in bytes.
  struct Match {
    size_t offset = 0;
    size_t length = 0;
  };

  /// Compiles `pattern`; Ok() says whether it compiled.
  explicit Regex(std::string_view pattern);
  ~Regex();
  Regex(const Regex&) = delete;
  Regex& operator=(const Regex&) = delete;

  /// True when the pattern compiled.
  bool Ok() const { return code_ != nullptr; }
  /// Why the pattern did not compile (with the offset), or empty.
  const std::string& CompileError() const { return compileError_; }

  /// Every match in `subject` from left to right; after an empty match the search resumes one byte
  /// further on. Nullopt, with `error` set, when matching failed (a limit was hit).
  std::optional<std::vector<Match>> Matches(std::string_view subject, std::string& error) const;
  /// The pieces of `subject` between the matches (n matches give n + 1 pieces). Nullopt, with
  /// `error` set, when matching failed.
  std::optional<std::vector<std::string>> Split(std::string_view subject, std::string& error) const;

 private:
  struct Code;
  std::unique_ptr<Code> code_;
  std::string compileError_;
};

}  // namespace platform
