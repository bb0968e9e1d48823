#include "platform/speech/detail/AmericanSpelling.h"

#include <array>
#include <string_view>
#include <utility>

namespace platform::speech::detail {
namespace {

// British endings and their American forms, longest first so that "isation" is not read as "ise".
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kEndings = {{
    {"isations", "izations"}, {"isation", "ization"}, {"ising", "izing"}, {"ised", "ized"}, {"ises", "izes"},
    {"ise", "ize"}, {"ysing", "yzing"}, {"ysed", "yzed"}, {"yse", "yze"}, {"ours", "ors"}, {"our", "or"},
    {"tres", "ters"}, {"tre", "ter"}, {"ogue", "og"},
}};
// Inside a word: doubled consonants American spelling keeps single ("travelled", "counselling")
// and "our" before an ending ("behaviours", "favourite").
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kInside = {{
    {"lled", "led"}, {"lling", "ling"}, {"ller", "ler"}, {"our", "or"},
}};

}  // namespace

std::optional<std::string> AmericanSpelling(const std::string& word, const std::function<bool(const std::string&)>& known) {
  for (const auto& [british, american] : kEndings) {
    if (word.size() <= british.size() || !word.ends_with(british)) continue;
    std::string spelling = word.substr(0, word.size() - british.size()) + std::string(american);
    if (known(spelling)) return spelling;
  }
  for (const auto& [british, american] : kInside) {
    const size_t at = word.find(british);
    if (at == std::string::npos || at == 0) continue;
    std::string spelling = word.substr(0, at) + std::string(american) + word.substr(at + british.size());
    if (known(spelling)) return spelling;
  }
  return std::nullopt;
}

}  // namespace platform::speech::detail
