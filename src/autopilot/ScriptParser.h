#pragma once
// Reading trainee scripts. The format:
//   {"steps": [
//     {"step": "start", "timeout": 20, "actions": [
//       {"tap": "StartButton"}, {"gaze": "NextButton", "seconds": 10}, {"key": "space"},
//       {"tap": "Down", "until": "Next"},
//       {"look": "Marla", "seconds": 5}, {"say": "I'm ready", "voice": "rms", "wordsPerMinute": 150},
//       {"wait": 2}]}]}
// Every action is an object with exactly one verb; unknown members are errors, so that a typing
// slip never silently drops an action.
#include <optional>
#include <string>
#include <string_view>

#include "autopilot/Script.h"
#include "autopilot/ScriptError.h"

namespace quillfern::autopilot {

/// Seconds a gaze or tap keeps trying when the script does not say.
inline constexpr double kDefaultPressSeconds = 15.0;

/// Parses the script text `text` read from `file`; nullopt with every problem in `errors`.
std::optional<Script> ParseScript(std::string_view text, const std::string& file, ScriptErrors& errors);
/// Reads and parses the script file at `path`; nullopt with every problem in `errors`.
std::optional<Script> LoadScript(const std::string& path, ScriptErrors& errors);

}  // namespace quillfern::autopilot
