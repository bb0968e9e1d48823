#pragma once
// The model's pronunciation dictionary, read once per process, and the everyday vocabulary the
// language-model search runs over. Searching all of the model's 70,000 words costs three times
// the processor time of searching its 10,000 commonest, for about the same words heard; words
// outside the vocabulary that the content asks for are looked up here and added on demand.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace platform::speech::detail {

struct PocketSphinxModelPaths;

/// Words of the language model the search knows from the start, the most probable first.
inline constexpr size_t kVocabularyWords = 10000;

class PocketSphinxDictionary {
 public:
  /// The dictionary and vocabulary of the model in `paths`, read on first use and shared by every
  /// decoder of the process (thread-safe); nullptr, with an error naming the file, when the
  /// dictionary or the language model cannot be read.
  static std::shared_ptr<const PocketSphinxDictionary> Of(const PocketSphinxModelPaths& paths);

  /// Phones of the first pronunciation of `word` (lower case), or nullopt when the dictionary lacks it.
  std::optional<std::string> Phones(const std::string& word) const;
  /// Dictionary lines (every pronunciation) of the vocabulary, in the dictionary's own format.
  const std::string& VocabularyText() const { return vocabulary_; }

  /// Use Of(); public for make_shared.
  PocketSphinxDictionary(std::string text, const std::string& languageModel, size_t vocabularyWords);

 private:
  std::string text_;  // the whole dictionary file
  // word → its lines in text_ (the first pronunciation, then "word(2)" and so on)
  std::unordered_map<std::string_view, std::string_view> entries_;
  std::string vocabulary_;
};

}  // namespace platform::speech::detail
