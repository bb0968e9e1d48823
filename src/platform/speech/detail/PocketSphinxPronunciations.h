#pragma once
// The pronunciation list of words the content needs that the stock dictionary may lack, in
// CMU dictionary format: one word per line followed by its phones ("marla M AA R L AH");
// lines starting with ";;;" are comments.
#include <map>
#include <optional>
#include <string>

namespace platform::speech::detail {

/// Lower-case word → phones.
using Pronunciations = std::map<std::string, std::string>;

/// Reads the list in `path`; nullopt, with an error naming the file and line, when it cannot be
/// read or a line has no phones.
std::optional<Pronunciations> LoadPronunciations(const std::string& path);

}  // namespace platform::speech::detail
