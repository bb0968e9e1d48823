/*
 * Listens for completed phrases, trims them and hands each to one of two matchers. The exact
 * matcher raises the event once for every equal answer and stays silent without one; the closest
 * matcher raises it exactly once per phrase, with an empty value when nothing is near enough.
 */
#include "dialog/AnswerMapping.h"

#include <climits>

#include "core/TextUtils.h"
#include "platform/content/Registry.h"
#include "platform/log/Log.h"
#include "voice/SpeechRecognitionManager.h"

namespace quillfern::velmora {

VELMORA_REGISTER_ROOT(AnswerMapping) {
  type.Field("Answers", &AnswerMapping::Answers).Field("exactMatch", &AnswerMapping::exactMatch);
}

namespace {

using voice::SpeechRecognitionManager;

std::string Trim(const std::string& text) {
  const char* blanks = " \t\n\r\f\v";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

void AnswerMapping::OnFirstFrame() {
  auto* recogniser = SpeechRecognitionManager::Instance();
  if (!recogniser) return;
  recogniser->PhraseCompletedEvent.AddListener({this, 0}, [this](const std::string& phrase) {
    AnswerMappingPhraseWasCompleted(phrase);
  });
  // Stays false when no recogniser was found, so OnDestroy has nothing to undo.
  subscribed_ = true;
}

void AnswerMapping::OnDestroy() {
  // IsInstantiated does not search, so a recogniser that is already gone causes neither a lookup
  // nor an error line during teardown.
  if (!subscribed_ || !SpeechRecognitionManager::IsInstantiated()) return;
  SpeechRecognitionManager::Instance()->PhraseCompletedEvent.RemoveListener({this, 0});
  subscribed_ = false;
}

void AnswerMapping::AnswerMappingPhraseWasCompleted(std::string phrase) {
  phrase = Trim(phrase);
  platform::Log::Info("Phrase was completed: " + phrase);
  if (exactMatch) FindExactMatch(phrase);
  else FindClosestMatch(phrase);
}

void AnswerMapping::FindExactMatch(const std::string& phrase) {
  const std::string lowered = util::TextUtils::ToLower(phrase);
  for (const std::string& answer : Answers)
    if (util::TextUtils::ToLower(answer) == lowered) PhraseMatchedEvent.Invoke(answer);
}

void AnswerMapping::FindClosestMatch(const std::string& phrase) {
  std::optional<std::string> best;
  int bestDistance = INT_MAX;
  for (const std::string& answer : Answers) {
    // The text form lower-cases both sides and splits them at white space, threshold 10.
    const int distance = util::TextUtils::DamerauLevenshteinDistance(phrase, answer);
    // Keeps the first of equally close answers. It also rejects INT_MAX, the result beyond ten
    // edits, so best stays empty when every answer is too far off.
    if (distance >= bestDistance) continue;
    best = answer;
    bestDistance = distance;
  }
  platform::Log::Info("You said: " + phrase);
  platform::Log::Info("Matched answer: " + best.value_or(""));
  PhraseMatchedEvent.Invoke(best);
}

}  // namespace quillfern::velmora
