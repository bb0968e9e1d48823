#pragma once
// British spellings and their American forms ("summarise" → "summarize", "colour" → "color"):
// the en-us dictionary and flite's lexicon hold only the American ones.
#include <functional>
#include <optional>
#include <string>

namespace platform::speech::detail {

/// The first American form of the lower-case `word` that `known` accepts, or nullopt when no
/// British ending or doubling applies or `known` accepts none of the forms.
std::optional<std::string> AmericanSpelling(const std::string& word, const std::function<bool(const std::string&)>& known);

}  // namespace platform::speech::detail
