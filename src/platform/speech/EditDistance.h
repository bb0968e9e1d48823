#pragma once
// How far apart two sequences of words or phones are: the recogniser compares what it heard with
// a phrase phone by phone, and word error rates count words this way.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::speech {

/// Items to change, add or drop to turn `from` into `to` (Levenshtein distance).
int EditDistance(std::span<const std::string> from, std::span<const std::string> to);

/// The words of `text` as the recognisers write them: lower case, punctuation other than
/// apostrophes dropped.
std::vector<std::string> SpokenWords(std::string_view text);

}  // namespace platform::speech
