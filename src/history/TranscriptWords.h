#pragma once
// Words of a transcript as the feedback counts them: split at space, . ? ! ; : and , (the
// recogniser's own text also holds line breaks and tabs).

#include <string>

namespace quillfern::persistence {

/// Whether `c` separates two words.
inline bool IsWordSeparator(char c) {
  return c == ' ' || c == '.' || c == '?' || c == '!' || c == ';' || c == ':' || c == ',' || c == '\n' || c == '\t';
}

/// Number of words in `text`.
inline int WordCount(const std::string& text) {
  int words = 0;
  bool inWord = false;
  for (char c : text) {
    const bool separator = IsWordSeparator(c);
    if (!separator && !inWord) ++words;
    inWord = !separator;
  }
  return words;
}

}  // namespace quillfern::persistence
