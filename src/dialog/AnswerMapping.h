#pragma once
// Turns each phrase the recogniser completes into one of a fixed set of answers: the answers
// equal to it (ignoring case), or the one fewest word edits away. While it exists it listens on
// the recogniser's phrase event, which alone keeps recognition running.
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/scene/Component.h"

namespace quillfern::velmora {

/// Raised with the matched answer as authored; empty when no answer came within the word rule.
using PhraseMatched = platform::Event<const std::optional<std::string>&>;

class AnswerMapping : public platform::Component {
 public:
  /// The answers phrases are mapped to (authored).
  std::vector<std::string> Answers;
  /// Match answers equal to the phrase (ignoring case) instead of the closest one (authored).
  bool exactMatch = false;
  /// Raised with the matched answer.
  PhraseMatched PhraseMatchedEvent;

 protected:
  /// Starts listening to the recogniser's phrases.
  void OnFirstFrame() override;
  /// Stops listening.
  void OnDestroy() override;

 private:
  void AnswerMappingPhraseWasCompleted(std::string phrase);
  void FindExactMatch(const std::string& phrase);
  void FindClosestMatch(const std::string& phrase);

  bool subscribed_ = false;
};

}  // namespace quillfern::velmora
