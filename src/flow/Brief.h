#pragma once
// One brief a trainee reads before a part of the conversation: its text and up to two
// portraits of the people it is about.
#include <string>

#include "platform/content/Asset.h"

namespace quillfern::velmora {

class Brief : public platform::Asset {
 public:
  /// The text shown by the brief step.
  std::string briefText;
  /// Content paths of the two portraits; either may be empty (no portrait shown).
  std::string mugshot1;
  std::string mugshot2;
};

}  // namespace quillfern::velmora
