#pragma once
// One step of a conversation: the two answers offered to the trainee, which one is right, and
// why the other is not.
#include <string>
#include <vector>

struct DialogPart {
  /// The right option, counted from 1 (1: userOptions[0], 2: userOptions[1]); any other number
  /// makes both options wrong.
  int correctAnswer = 0;
  /// Shown when the trainee picks the wrong option.
  std::string explanation;
  /// Who speaks the part; carried along, read by nothing.
  std::string performer;
  /// The options; the first two are shown and are also their buttons' spoken phrases.
  std::vector<std::string> userOptions;
};
