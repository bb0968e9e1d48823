/*
 * Splits the dictionary text into one entry per word and joins the entries of the language model's
 * most probable words into the vocabulary text. Entries are views into the text the object owns,
 * so that text must stay unchanged while they are in use. The constructor does all the parsing;
 * afterwards lookups only read, which lets decoders share one instance through the cache in Of().
 */
#include "platform/speech/detail/PocketSphinxDictionary.h"

#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/log/Log.h"
#include "platform/speech/detail/PocketSphinxDecoder.h"

namespace platform::speech::detail {
namespace {

// "word(2)" is the second pronunciation of "word".
std::string_view BaseWord(std::string_view word) {
  // "read(2)" gives "read"; a token that starts with its parenthesis is kept whole, so the result
  // is never empty.
  if (word.size() > 2 && word.back() == ')')
    if (const auto open = word.find('('); open != std::string_view::npos && open > 0) return word.substr(0, open);
  return word;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return std::move(text).str();
}

// The language model's words, the most probable first (sentence marks and <UNK> left out).
std::vector<std::string> WordsByProbability(const std::string& languageModel) {
  SilenceEngineLog();
  logmath_t* logmath = logmath_init(1.0001, 0, 0);
  ngram_model_t* model = ngram_model_read(nullptr, languageModel.c_str(), NGRAM_AUTO, logmath);
  std::vector<std::string> words;
  if (model) {
    // The first count is that of the single words, whose ids run from 0 to count - 1.
    const int count = int(ngram_model_get_counts(model)[0]);
    std::vector<std::pair<int32, int32>> scored;  // (score, word id)
    scored.reserve(size_t(count));
    for (int32 id = 0; id < count; ++id) {
      int32 used = 0;
      // Scored without any history, so this is the word's own probability as a logarithm: the
      // higher, the commoner.
      scored.emplace_back(ngram_ng_score(model, id, nullptr, 0, &used), id);
    }
    std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    words.reserve(scored.size());
    // The names belong to the model, so they are copied before it is freed.
    for (const auto& [score, id] : scored)
      if (const char* word = ngram_word(model, id); word && word[0] != '<') words.emplace_back(word);
    ngram_model_free(model);
  }
  logmath_free(logmath);
  return words;
}

}  // namespace

PocketSphinxDictionary::PocketSphinxDictionary(std::string text, const std::string& languageModel,
                                               size_t vocabularyWords)
    : text_(std::move(text)) {
  std::string_view rest(text_);
  std::string_view lastWord;
  const char* lastBegin = nullptr;
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t blank = line.find_first_of(" \t");
    // Blank lines, indented lines and words without phones make no entry.
    if (blank == std::string_view::npos || blank == 0) continue;
    const std::string_view word = BaseWord(line.substr(0, blank));
    const char* lineEnd = line.data() + line.size() + (end < text_.size() ? 1 : 0);
    if (word == lastWord && lastBegin) {
      // Another pronunciation right after the first: the entry grows to cover it.
      entries_[word] = std::string_view(lastBegin, size_t(lineEnd - lastBegin));
      continue;
    }
    if (entries_.emplace(word, std::string_view(line.data(), size_t(lineEnd - line.data()))).second) {
      lastWord = word;
      lastBegin = line.data();
    } else {
      // The word came up earlier, apart from this line. The first entry stands, and forgetting the
      // last word keeps later lines from stretching an entry across unrelated ones.
      lastWord = {};
      lastBegin = nullptr;
    }
  }
  size_t taken = 0;
  for (const auto& word : WordsByProbability(languageModel)) {
    // Only words found in the dictionary count towards the limit, so those it lacks are made up
    // for by less probable ones.
    if (taken == vocabularyWords) break;
    const auto entry = entries_.find(word);
    if (entry == entries_.end()) continue;
    vocabulary_.append(entry->second);
    if (vocabulary_.back() != '\n') vocabulary_ += '\n';
    ++taken;
  }
}

std::shared_ptr<const PocketSphinxDictionary> PocketSphinxDictionary::Of(const PocketSphinxModelPaths& paths) {
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const PocketSphinxDictionary>> cache;
  // Held while loading too, so that decoders made at the same time wait for one load instead of
  // each reading the files.
  std::lock_guard lock(mutex);
  const std::string key = paths.dictionary + '\n' + paths.languageModel;
  if (const auto found = cache.find(key); found != cache.end()) return found->second;
  // Failures are not cached: the next call tries the files again.
  auto text = ReadFile(paths.dictionary);
  if (!text) {
    Log::Error("PocketSphinx: cannot read the dictionary " + paths.dictionary);
    return nullptr;
  }
  auto dictionary = std::make_shared<const PocketSphinxDictionary>(std::move(*text), paths.languageModel, kVocabularyWords);
  // An unreadable language model yields no words, so it ends up here as well.
  if (dictionary->vocabulary_.empty()) {
    Log::Error("PocketSphinx: no word of the language model " + paths.languageModel + " is in the dictionary " +
               paths.dictionary + " (expected the files of the package pocketsphinx-en-us)");
    return nullptr;
  }
  cache.emplace(key, dictionary);
  return dictionary;
}

std::optional<std::string> PocketSphinxDictionary::Phones(const std::string& word) const {
  const auto entry = entries_.find(word);
  if (entry == entries_.end()) return std::nullopt;
  // Only the first line counts: "the DH AH" followed by "the(2) DH IY" gives "DH AH".
  std::string_view line = entry->second.substr(0, entry->second.find('\n'));
  line.remove_prefix(std::min(line.find_first_of(" \t"), line.size()));
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  line.remove_prefix(first);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return std::string(line);
}

}  // namespace platform::speech::detail
