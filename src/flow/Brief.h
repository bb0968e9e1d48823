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
  /// Content path of the first portrait's image; empty = no portrait.
  std::string mugshot1;
  /// Content path of the second portrait's image; empty = no portrait.
  std::string mugshot2;
};

}  // namespace quillfern::velmora
