#include "autopilot/ScriptError.h"

namespace quillfern::autopilot {

std::string ScriptError::ToString() const {
  std::string out = file;
  if (line > 0) out += ":" + std::to_string(line);
  out += ": ";
  if (!pointer.empty()) out += pointer + ": ";
  return out + message;
}

}  // namespace quillfern::autopilot
