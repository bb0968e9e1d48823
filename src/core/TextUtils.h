#pragma once
// Text helpers shared by the subsystems: whole-word counting, loading text through the HTTP
// client (content folder, file URLs, http), reading files, and the word edit distance.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/routine/Routine.h"

namespace quillfern::util {

class TextUtils {
 public:
  /// Number of words of `text` equal to `searchTerm`, ignoring case; words are split at
  /// . ? ! space ; : and , (a term holding a separator never matches).
  static int OccurrencesInString(const std::string& searchTerm, const std::string& text);
  /// Fetches `filepath` (plain path, file:// or http(s) URL) and calls `result` with the text, or
  /// with nullopt after logging the request's error. `result` may be empty.
  static platform::Routine LoadText(std::string filepath, std::function<void(std::optional<std::string>)> result);
  /// The whole content of the file at `filepath`; empty (with an error logged) when it cannot be read.
  static std::string ReadText(const std::string& filepath);
  /// Word edit distance (optimal string alignment) between two word arrays, or INT32_MAX when it
  /// exceeds `threshold`.
  static int DamerauLevenshteinDistance(const std::vector<std::string>& source, const std::vector<std::string>& target,
                                        int threshold);
  /// Word edit distance between the lower-cased, whitespace-split words of two texts, threshold 10.
  static int DamerauLevenshteinDistance(const std::string& source, const std::string& target);
  /// Lower-cases ASCII letters, culture-independently.
  static std::string ToLower(std::string text);
};

}  // namespace quillfern::util
