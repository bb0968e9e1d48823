// `velmora run --autopilot`: a script that names what the scenario lacks is refused before
// anything runs; a fitting one plays the run and each step's line says what the trainee did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"
#include "support/VelmoraProcess.h"

using testing_support::LineWith;
using testing_support::RunVelmora;

namespace {
using testing_support::Output;
const std::string kContent = VELMORA_SOURCE_DIR "/content";
}  // namespace

TEST(TraineeCommandLine, ScriptNamingAMissingButtonOrStepIsRefusedBeforeTheRun) {
  testing_support::TempFolder folder;
  // The line breaks inside the raw string matter: "Nope" stands on the script's third line and
  // "spine_finale" on its fourth, and the messages expected below quote those numbers. Moving a
  // break means changing them too.
  const std::string script = folder.Write("trainee.json", R"({"steps": [
  {"step": "spine_welcome", "actions": [
    {"tap": "Nope"}]},
  {"step": "spine_finale"}]})");
  const Output out = RunVelmora("run --headless --scenario spine-test --content " + kContent + " --data " +
                                folder.Path() + " --autopilot " + script);
  EXPECT_EQ(out.status, 1) << out.text;
  // Both mistakes must be reported by the same run, so the check may not stop at the first. Lines
  // count from 1, while the indexes in the path count from 0: the second step is /steps/1.
  EXPECT_NE(out.text.find(script + ":3: /steps/0/actions/0/tap: no button named \"Nope\" in step \"spine_welcome\""),
            std::string::npos)
      << out.text;
  EXPECT_NE(out.text.find(script + ":4: /steps/1: no step named \"spine_finale\""), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("the run does not start"), std::string::npos) << out.text;
  // A refused script leaves no summary behind, which shows that no step was played.
  EXPECT_EQ(out.text.find("Summary"), std::string::npos) << out.text;
}

TEST(TraineeCommandLine, RunWithAScriptPrintsWhatTheTraineeDidInEachStep) {
  testing_support::TempFolder folder;
  const std::string script = folder.Write("trainee.json", R"({"steps": [
  {"step": "spine_welcome", "actions": [{"wait": 0.5}, {"look": "Main Camera", "seconds": 0.25}]},
  {"step": "spine_pad", "actions": [{"wait": 1}]}]})");
  const Output out = RunVelmora("run --headless --scenario spine-test --content " + kContent + " --data " +
                                folder.Path() + " --autopilot " + script);
  // Asserted, not expected: the checks below read the step lines of a run that finished.
  ASSERT_EQ(out.status, 0) << out.text;
  EXPECT_NE(LineWith(out.text, "spine_welcome").find("waited 0.5 s; looked at \"Main Camera\" for 0.25 s"),
            std::string::npos)
      << out.text;
  EXPECT_NE(LineWith(out.text, "spine_pad").find("waited 1 s"), std::string::npos) << out.text;
  // The script has no entry for "spine_quiet"; the step still gets a line, saying that nothing was
  // done.
  EXPECT_NE(LineWith(out.text, "spine_quiet").find("(no action)"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("the last step was reached"), std::string::npos) << out.text;
}
