/*
 * Compares and loads text. Both the word count and the text form of the edit distance lower-case
 * their input first, but they split it differently: the count at punctuation and spaces, the
 * distance at white space only. LoadText is a coroutine that reports through a callback, while
 * ReadText blocks until the file is read.
 */
#include "core/TextUtils.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <sstream>

#include "platform/log/Log.h"
#include "platform/net/HttpClient.h"

namespace quillfern::util {
namespace {
constexpr int kNoMatch = INT_MAX;

bool IsSeparator(char c) { return c == '.' || c == '?' || c == '!' || c == ' ' || c == ';' || c == ':' || c == ','; }

// Bare paths written as URLs on the loopback host (no port) are local files: the prefix is
// turned back into a file URL.
std::string FileUrlForLoopback(std::string url) {
  const std::string prefix = "http://localhost/";
  size_t pos = 0;
  while ((pos = url.find(prefix, pos)) != std::string::npos) {
    url.replace(pos, prefix.size(), "file:///");
    pos += 8;
  }
  return url;
}
}  // namespace

std::string TextUtils::ToLower(std::string text) {
  // The explicit A to Z test leaves bytes above 127 alone, so multi-byte UTF-8 characters survive.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return text;
}

int TextUtils::OccurrencesInString(const std::string& searchTerm, const std::string& text) {
  const std::string term = ToLower(searchTerm);
  const std::string lowered = ToLower(text);
  int count = 0;
  size_t start = 0;
  // Runs one step past the end so that a last word without a separator is closed too.
  for (size_t i = 0; i <= lowered.size(); ++i) {
    if (i < lowered.size() && !IsSeparator(lowered[i])) continue;
    // The i > start test drops the empty words between neighbouring separators: "Yes, yes!" holds
    // "yes" twice and nothing else.
    if (i > start && lowered.compare(start, i - start, term) == 0 && term.size() == i - start) ++count;
    start = i + 1;
  }
  return count;
}

platform::Routine TextUtils::LoadText(std::string filepath, std::function<void(std::optional<std::string>)> result) {
  auto request = platform::HttpClient::Get(FileUrlForLoopback(std::move(filepath)));
  co_await request;
  if (request->Error().empty()) {
    if (result) result(request->Text());
    co_return;
  }
  platform::Log::Error(request->Error());
  if (result) result(std::nullopt);
}

std::string TextUtils::ReadText(const std::string& filepath) {
  std::ifstream in(filepath, std::ios::binary);
  if (!in) {
    platform::Log::Error("Cannot read the file " + filepath);
    return {};
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

int TextUtils::DamerauLevenshteinDistance(const std::vector<std::string>& source, const std::vector<std::string>& target,
                                          int threshold) {
  long difference = long(source.size()) - long(target.size());
  // One edit changes the word count by at most one, so the difference in length is a lower bound
  // for the distance.
  if (std::abs(difference) > threshold) return kNoMatch;
  const auto& shorter = source.size() <= target.size() ? source : target;
  const auto& longer = source.size() <= target.size() ? target : source;
  const size_t m = shorter.size(), n = longer.size();
  std::vector<int> current(m + 1), previous(m + 1), beforePrevious(m + 1);
  for (size_t i = 0; i <= m; ++i) current[i] = int(i);
  for (size_t j = 1; j <= n; ++j) {
    std::swap(beforePrevious, previous);  // rotate: before-previous <- previous <- current <- before-previous
    std::swap(previous, current);
    current[0] = int(j);
    int rowMinimum = kNoMatch;
    for (size_t i = 1; i <= m; ++i) {
      int cost = shorter[i - 1] == longer[j - 1] ? 0 : 1;
      int value = std::min({current[i - 1] + 1, previous[i] + 1, previous[i - 1] + cost});
      // Two neighbouring words swapped count as one edit: "no yes" against "yes no" takes
      // beforePrevious[0] + 1 = 1, not 2.
      if (i > 1 && j > 1 && shorter[i - 2] == longer[j - 1] && shorter[i - 1] == longer[j - 2])
        value = std::min(value, beforePrevious[i - 2] + cost);
      current[i] = value;
      rowMinimum = std::min(rowMinimum, value);
    }
    // With words on both sides, later rows cannot fall below this row's minimum, so the result is
    // already out of reach.
    if (rowMinimum > threshold) return kNoMatch;
  }
  return current[m] > threshold ? kNoMatch : current[m];
}

int TextUtils::DamerauLevenshteinDistance(const std::string& source, const std::string& target) {
  auto words = [](const std::string& text) {
    std::vector<std::string> out;
    std::string lowered = ToLower(text), word;
    for (char c : lowered) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
        // Two blanks in a row produce an empty word, which counts in the distance like any other.
        out.push_back(word);
        word.clear();
      } else {
        word += c;
      }
    }
    // Pushed even when empty, so a text always yields at least one word.
    out.push_back(word);
    return out;
  };
  return DamerauLevenshteinDistance(words(source), words(target), 10);
}

}  // namespace quillfern::util
