#pragma once
// A list of strings filled from a JSON array file, announcing through onLoaded when the content
// has arrived. The load starts on the application-wide routine runner and cannot complete before
// the next frame, so subscribing right after construction never misses it.
#include <string>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace quillfern::core {

class JsonStringList : public std::vector<std::string>, public platform::Object {
 public:
  /// An empty list that loads nothing.
  JsonStringList() = default;
  /// An empty list that starts loading `jsonPath` (a path or URL); nothing when the path is empty.
  explicit JsonStringList(const std::string& jsonPath);

  /// Raised once per completed load, after the content was replaced.
  platform::Event<> onLoaded;

  /// Parses a JSON array of strings; false (and `error` set) when the text is anything else.
  static bool Parse(const std::string& text, std::vector<std::string>& out, std::string& error);
};

}  // namespace quillfern::core
