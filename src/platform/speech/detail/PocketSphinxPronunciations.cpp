/*
 * Reads the pronunciation list into a map, all or nothing: one word without phones refuses the
 * whole list. Runs of blanks between phones become single ones.
 */
#include "platform/speech/detail/PocketSphinxPronunciations.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/log/Log.h"

namespace platform::speech::detail {

std::optional<Pronunciations> LoadPronunciations(const std::string& path) {
  std::ifstream in(path);
  if (!in) {
    Log::Error("PocketSphinx: cannot read the pronunciation list " + path);
    return std::nullopt;
  }
  Pronunciations words;
  int lineNumber = 0;
  for (std::string line; std::getline(in, line);) {
    // Comments and blank lines count too, so that the error names the line an editor shows.
    ++lineNumber;
    if (line.rfind(";;;", 0) == 0) continue;
    std::istringstream fields(line);
    std::string word;
    if (!(fields >> word)) continue;
    std::string phones, phone;
    while (fields >> phone) phones += (phones.empty() ? "" : " ") + phone;
    if (phones.empty()) {
      Log::Error("PocketSphinx: " + path + ":" + std::to_string(lineNumber) + ": the word '" + word +
                 "' has no phones; expected \"word PH O N E S\"");
      return std::nullopt;
    }
    // Taken as unsigned char because tolower is undefined for negative values.
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    // A word listed twice keeps its last phones.
    words[word] = phones;
  }
  return words;
}

}  // namespace platform::speech::detail
