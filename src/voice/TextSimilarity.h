#pragma once
// A check of the word edit distance: when it starts, logs the distance between a reference
// sentence and each of a list of variants.
#include <string>
#include <vector>

#include "platform/scene/Component.h"

class TextSimilarity : public platform::Component {
 public:
  /// The sentence the variants are compared with (authored).
  std::string reference = "Do you feel able to tell me more about what happened?";
  /// The variants, each logged as "<variant>: <distance>" (authored).
  std::vector<std::string> options{
      "Do you feel able to tell me more about what happened?",
      "Doo yuo feal able to tel me more aboot hwat happened",
      "Want to tell me more about what happened?",
      "Tell me more about what happened",
      "Are you able to tell me more about this?",
      "Why did that happen?",
      "Do you feel able to tell me why that happened?",
      "Tell me why you think that happened",
      "Why do you think he did that?",
      "How old are you?",
      "Moreover it's subclassing VelmoraVRButton so we get the audio clip aumatically",
  };

 protected:
  /// Logs every variant with its distance.
  void OnFirstFrame() override;
};
