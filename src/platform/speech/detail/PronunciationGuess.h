#pragma once
// Phones for a word of an expected phrase that neither the model's dictionary nor the content's
// pronunciation list holds: first the dictionary's own entry for the word's American spelling
// (content written in British English says "summarise"; the en-us dictionary knows "summarize"),
// then flite's letter-to-sound rules, which read any spelling.
#include <functional>
#include <optional>
#include <string>

namespace platform::speech::detail {

/// Where a guessed pronunciation came from.
enum class GuessSource { AmericanSpelling, LetterToSound };

/// The phones found for a word and how.
struct PronunciationGuess {
  std::string phones;    // en-us model notation ("S AH M ER AY Z")
  GuessSource source = GuessSource::LetterToSound;
  std::string spelling;  // AmericanSpelling: the spelling the dictionary knows
};

/// Phones of the dictionary entry for `word`, or nullopt when it has none.
using DictionaryLookup = std::function<std::optional<std::string>(const std::string&)>;

/// Phones for the lower-case `word`, which `lookUp` does not know; nullopt when neither way
/// gives any (a word of digits only, say).
std::optional<PronunciationGuess> GuessPronunciation(const std::string& word, const DictionaryLookup& lookUp);

}  // namespace platform::speech::detail
