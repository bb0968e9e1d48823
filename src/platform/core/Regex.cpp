/*
 * Wraps PCRE2 for finding matches and splitting text. The constructor leaves either compiled code
 * or an error text, and Matches returns that text as its error when there is no code. Split is
 * built on Matches, so it fails in the same cases.
 */
#include "platform/core/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace platform {
namespace {

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  const int n = pcre2_get_error_message(code, buffer, sizeof buffer);
  return n < 0 ? "PCRE2 error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), size_t(n));
}

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

struct Regex::Code {
  pcre2_code* code = nullptr;
  ~Code() { pcre2_code_free(code); }
};

Regex::Regex(std::string_view pattern) {
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), 0, &errorCode,
                                   &errorOffset, nullptr);
  if (!code) {
    compileError_ = ErrorText(errorCode) + " at offset " + std::to_string(errorOffset) + " of " + std::string(pattern);
    return;
  }
  code_ = std::make_unique<Code>();
  code_->code = code;
}

Regex::~Regex() = default;

std::optional<std::vector<Regex::Match>> Regex::Matches(std::string_view subject, std::string& error) const {
  if (!code_) {
    error = compileError_;
    return std::nullopt;
  }
  // Each call has its own match data because matching writes to it; the compiled code is only
  // read, which lets threads share one Regex.
  const std::unique_ptr<pcre2_match_data, MatchDataFree> data(pcre2_match_data_create_from_pattern(code_->code, nullptr));
  std::vector<Match> matches;
  size_t start = 0;
  // The bound includes the end of the subject, so an empty subject is still tried and a pattern
  // can match emptily at the end.
  while (start <= subject.size()) {
    // The whole subject is passed with a start offset, not a shortened view, so look-behind can
    // see the bytes before the start.
    const int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                               data.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) break;
    if (rc < 0) {
      error = ErrorText(rc);
      return std::nullopt;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    const Match match{ovector[0], ovector[1] - ovector[0]};
    matches.push_back(match);
    // Without the extra byte an empty match would be found again forever. An empty match at offset
    // 3 continues at 4; in a 3-byte subject that ends the loop.
    start = match.offset + match.length + (match.length == 0 ? 1 : 0);
  }
  return matches;
}

std::optional<std::vector<std::string>> Regex::Split(std::string_view subject, std::string& error) const {
  auto matches = Matches(subject, error);
  if (!matches) return std::nullopt;
  std::vector<std::string> pieces;
  size_t from = 0;
  for (const Match& match : *matches) {
    pieces.emplace_back(subject.substr(from, match.offset - from));
    from = match.offset + match.length;
  }
  // The rest is added even when empty: "a,b," split at "," gives "a", "b" and "".
  pieces.emplace_back(subject.substr(from));
  return pieces;
}

}  // namespace platform
