/*
 * Finds phones by trying respelled forms of the word in the caller's dictionary before falling
 * back to flite's rules.
 */
#include "platform/speech/detail/PronunciationGuess.h"

#include "platform/speech/detail/AmericanSpelling.h"
#include "platform/speech/detail/FliteVoices.h"

namespace platform::speech::detail {

std::optional<PronunciationGuess> GuessPronunciation(const std::string& word, const DictionaryLookup& lookUp) {
  std::optional<std::string> phones;
  // Each lookup overwrites phones, so a hit needs no second lookup, while a later miss would clear
  // it.
  const auto spelling = AmericanSpelling(word, [&](const std::string& w) { return bool(phones = lookUp(w)); });
  if (spelling && phones) return PronunciationGuess{*phones, GuessSource::AmericanSpelling, *spelling};
  if (auto guessed = FlitePhones(word)) return PronunciationGuess{*guessed, GuessSource::LetterToSound, {}};
  return std::nullopt;
}

}  // namespace platform::speech::detail
