#pragma once
// Checks a trainee script against the scenario it will run in, before the run starts: every
// step it names must be in the scenario, every button it gazes at or taps must be a button of
// that step (or of the start scene), every node it looks at must exist there.
#include "autopilot/ScenarioNames.h"
#include "autopilot/Script.h"
#include "autopilot/ScriptError.h"

namespace quillfern::autopilot {

/// Every name in `script` that `scenario` does not hold, one error each, with the script line.
ScriptErrors CheckScript(const Script& script, const ScenarioNames& scenario);

}  // namespace quillfern::autopilot
