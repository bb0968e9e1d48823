#pragma once
// A problem in a trainee script, located by file, line and JSON pointer.
#include <string>
#include <vector>

namespace quillfern::autopilot {

struct ScriptError {
  /// The script's path as it was given.
  std::string file;
  /// 1-based line of the offending value; 0 when unknown.
  int line = 0;
  /// JSON pointer of the offending value ("" for the whole file).
  std::string pointer;
  /// What was expected and what was found.
  std::string message;
  /// "file:line: pointer: message".
  std::string ToString() const;
};
/// Every problem found in one script.
using ScriptErrors = std::vector<ScriptError>;

}  // namespace quillfern::autopilot
