// The trainee-script parser on any text.
#include <string_view>

#include "autopilot/ScriptParser.h"
#include "fuzz/FuzzTarget.h"

// Parses the bytes as a trainee script and formats each reported error as well, so that building
// the messages is exercised along with the parser.
VELMORA_FUZZ_TARGET(TraineeScript)(const std::uint8_t* data, std::size_t size) {
  quillfern::autopilot::ScriptErrors errors;
  const auto script =
      quillfern::autopilot::ParseScript(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.json", errors);
  for (const auto& error : errors) (void)error.ToString();
  (void)script;
}
