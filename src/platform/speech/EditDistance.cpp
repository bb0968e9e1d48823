/*
 * Computes Levenshtein distance with a single table row, and splits text into words by the
 * decoder's own normalisation.
 */
#include "platform/speech/EditDistance.h"

#include <algorithm>
#include <vector>

#include "platform/speech/detail/PocketSphinxDecoder.h"

namespace platform::speech {

int EditDistance(std::span<const std::string> from, std::span<const std::string> to) {
  std::vector<int> row(to.size() + 1);
  for (size_t j = 0; j < row.size(); ++j) row[j] = int(j);
  for (size_t i = 1; i <= from.size(); ++i) {
    int diagonal = row[0];
    row[0] = int(i);
    for (size_t j = 1; j <= to.size(); ++j) {
      const int above = row[j];
      // Here row[j] still belongs to the previous row, while row[j - 1] is already updated; {a, b}
      // against {a, c} gives 1.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row.back();
}

std::vector<std::string> SpokenWords(std::string_view text) {
  return detail::PhraseWords(detail::NormalizedPhrase(std::string(text)));
}

}  // namespace platform::speech
