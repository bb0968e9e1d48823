// Reading trainee scripts: every verb, the plan chosen per visit, and bad input reported with
// the line and the JSON pointer of the offending value.
#include <gtest/gtest.h>

#include "autopilot/JsonLines.h"
#include "autopilot/ScriptParser.h"
#include "support/TempFolder.h"

using namespace quillfern::autopilot;

namespace {

const char* kGoodScript = R"({
  "stepTimeout": 12,
  "steps": [
    {"step": "start", "actions": [
      {"tap": "StartButton"},
      {"gaze": "NextButton", "seconds": 8, "until": "Done"}
    ]},
    {"step": "calibration", "timeout": 40, "actions": [
      {"key": "space"},
      {"look": "Marla", "seconds": 2.5},
      {"say": "I'm ready", "voice": "en-us+f3", "wordsPerMinute": 140},
      {"wait": 1.5}
    ]},
    {"step": "start", "actions": [{"wait": 3}]}
  ]
})";

}  // namespace

TEST(ScriptParser, ReadsEveryVerbWithItsSettingsAndLine) {
  ScriptErrors errors;
  auto script = ParseScript(kGoodScript, "good.json", errors);
  // The error list may be empty even when parsing fails, hence the guard before errors[0]. The
  // assertion must be fatal because the next lines dereference the script.
  ASSERT_TRUE(script) << (errors.empty() ? "" : errors[0].ToString());
  ASSERT_EQ(script->steps.size(), 3u);
  EXPECT_DOUBLE_EQ(script->stepTimeout, 12.0);
  const StepPlan& start = script->steps[0];
  EXPECT_EQ(start.step, "start");
  // This step names no timeout, so the script's stepTimeout of 12 is filled in; calibration below
  // gives its own 40 and keeps it.
  EXPECT_DOUBLE_EQ(start.timeout, 12.0);
  ASSERT_EQ(start.actions.size(), 2u);
  EXPECT_EQ(start.actions[0].kind, ActionKind::Tap);
  EXPECT_EQ(start.actions[0].target, "StartButton");
  // The tap has no "seconds" in the script, so it falls back to the default for presses, while the
  // gaze after it keeps its 8.
  EXPECT_DOUBLE_EQ(start.actions[0].seconds, kDefaultPressSeconds);
  EXPECT_EQ(start.actions[0].line, 5);
  // The pointer goes down to the verb's member, not just to the action object.
  EXPECT_EQ(start.actions[0].pointer, "/steps/0/actions/0/tap");
  EXPECT_DOUBLE_EQ(start.actions[1].seconds, 8.0);
  // An action without "until" holds an empty name, which is how later code can tell that no node
  // is awaited.
  EXPECT_EQ(start.actions[0].until, "");
  EXPECT_EQ(start.actions[1].until, "Done");
  EXPECT_EQ(start.actions[1].Describe(), "gazed at \"NextButton\" until \"Done\" showed");

  const StepPlan& calibration = script->steps[1];
  EXPECT_DOUBLE_EQ(calibration.timeout, 40.0);
  EXPECT_EQ(calibration.line, 8);
  ASSERT_EQ(calibration.actions.size(), 4u);
  EXPECT_EQ(calibration.actions[0].key, "space");
  EXPECT_EQ(calibration.actions[1].kind, ActionKind::Look);
  EXPECT_DOUBLE_EQ(calibration.actions[1].seconds, 2.5);
  EXPECT_EQ(calibration.actions[2].text, "I'm ready");
  EXPECT_EQ(calibration.actions[2].voice, "en-us+f3");
  EXPECT_EQ(calibration.actions[2].wordsPerMinute, 140);
  EXPECT_EQ(calibration.actions[3].kind, ActionKind::Wait);
  EXPECT_DOUBLE_EQ(calibration.actions[3].seconds, 1.5);
  EXPECT_EQ(calibration.actions[2].Describe(), "said \"I'm ready\"");
}

// Visits count from 0. "start" has plans at steps 0 and 2, so visit 0 gets the first, visit 1 the
// second, and visit 5 stays on the second because no third exists. Addresses are compared, so
// PlanFor has to return a pointer into the script's own steps and not to a copy. A step without a
// plan gives null.
TEST(ScriptParser, StepVisitedAgainGetsItsNextPlanThenKeepsTheLast) {
  ScriptErrors errors;
  auto script = ParseScript(kGoodScript, "good.json", errors);
  ASSERT_TRUE(script);
  EXPECT_EQ(script->PlanFor("start", 0), &script->steps[0]);
  EXPECT_EQ(script->PlanFor("start", 1), &script->steps[2]);
  EXPECT_EQ(script->PlanFor("start", 5), &script->steps[2]);
  EXPECT_EQ(script->PlanFor("calibration", 3), &script->steps[1]);
  EXPECT_EQ(script->PlanFor("survey", 0), nullptr);
}

struct BadScriptCase {
  const char* name;
  const char* text;
  // Counted from 1, at the offending value.
  int line;
  // Empty when the error concerns the whole document, either because it could not be parsed or
  // because the root lacks a member.
  const char* pointer;
  // A part of the message only, so the wording around it can change freely.
  const char* fragment;
};

class BadScript : public ::testing::TestWithParam<BadScriptCase> {};

TEST_P(BadScript, IsRefusedNamingTheLineAndThePointer) {
  const BadScriptCase& c = GetParam();
  ScriptErrors errors;
  EXPECT_FALSE(ParseScript(c.text, "bad.json", errors));
  // One mistake has to give one error; a parser that also complained about its consequences would
  // fail here.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, c.line);
  EXPECT_EQ(errors[0].pointer, c.pointer);
  EXPECT_NE(errors[0].message.find(c.fragment), std::string::npos) << errors[0].message;
  // Searching backward from position 0 can match only at the very start, so this is a prefix test
  // for file, line and separator.
  EXPECT_EQ(errors[0].ToString().rfind("bad.json:" + std::to_string(c.line) + ": ", 0), 0u) << errors[0].ToString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadScript,
    ::testing::Values(
        BadScriptCase{"NotJson", "{\"steps\": [\n  {\"step\": \"a\",]\n}", 2, "", "not valid JSON"},
        BadScriptCase{"NoSteps", "{}", 1, "", "expected \"steps\""},
        BadScriptCase{"UnknownTopMember", "{\"steps\": [],\n \"speed\": 2}", 2, "/speed", "unknown member \"speed\""},
        BadScriptCase{"UnknownVerb", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n\n {\"press\": \"B\"}]}]}", 3,
                      "/steps/0/actions/0", "expected one of gaze, tap"},
        BadScriptCase{"TwoVerbs", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"tap\": \"B\", \"gaze\": \"B\"}]}]}", 2,
                      "/steps/0/actions/0", "one verb per action"},
        BadScriptCase{"UnknownKey", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"key\": \"spacebar\"}]}]}", 2,
                      "/steps/0/actions/0/key", "unknown key \"spacebar\""},
        BadScriptCase{"LookWithoutSeconds", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n\n{\"look\": \"Marla\"}]}]}", 3,
                      "/steps/0/actions/0", "\"seconds\""},
        BadScriptCase{"NegativeWait", "{\"steps\": [{\"step\": \"a\", \"actions\": [{\"wait\":\n -2}]}]}", 2,
                      "/steps/0/actions/0/wait", "above 0, found -2"},
        BadScriptCase{"WaitUntilAndGone",
                      "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"wait\": 2, \"until\": \"A\", \"gone\": \"B\"}]}]}", 2,
                      "/steps/0/actions/0", "\"until\" or \"gone\", not both"},
        BadScriptCase{"WaitUntilNoName", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"wait\": 2, \"gone\": 3}]}]}", 2,
                      "/steps/0/actions/0/gone", "the name of the node whose going ends the wait"},
        BadScriptCase{"EmptySentence", "{\"steps\": [\n{\"step\": \"a\", \"actions\": [{\"say\": \"\"}]}]}", 2,
                      "/steps/0/actions/0/say", "the sentence"},
        BadScriptCase{"MisspeltModifier",
                      "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"tap\": \"B\",\n \"secnds\": 3}]}]}", 3,
                      "/steps/0/actions/0/secnds", "unknown member \"secnds\""},
        BadScriptCase{"StepWithoutName", "{\"steps\": [{\"step\": \"a\"},\n {\"step\": 4}]}", 2, "/steps/1/step",
                      "the step's name"},
        BadScriptCase{"SlowSpeech", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"say\": \"hi\", \"wordsPerMinute\": 20}]}]}",
                      2, "/steps/0/actions/0/wordsPerMinute", "words per minute"},
        // 2^32 + 200 would read as 200 once cut to an int.
        BadScriptCase{"SpeedBeyondAnyInteger",
                      "{\"steps\": [{\"step\": \"a\", \"actions\": [\n{\"say\": \"hi\", \"wordsPerMinute\": 4294967496}]}]}",
                      2, "/steps/0/actions/0/wordsPerMinute", "words per minute"},
        BadScriptCase{"NumberBeyondADouble", "{\"steps\": [{\"step\": \"a\", \"actions\": [\n\n{\"wait\": 1e400}]}]}", 3, "",
                      "out of range"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parser goes on after a fault and lists errors in document order: a wait of 0, which is not
// above 0, then the unknown verb in the same step, then the empty name of the step after the line
// break.
TEST(ScriptParser, EveryProblemOfAScriptIsReportedAtOnce) {
  ScriptErrors errors;
  EXPECT_FALSE(ParseScript("{\"steps\": [{\"step\": \"a\", \"actions\": [{\"wait\": 0}, {\"jump\": 1}]},\n{\"step\": \"\"}]}",
                           "bad.json", errors));
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[0].pointer, "/steps/0/actions/0/wait");
  EXPECT_EQ(errors[1].pointer, "/steps/0/actions/1");
  EXPECT_EQ(errors[2].pointer, "/steps/1/step");
  EXPECT_EQ(errors[2].line, 2);
}

TEST(ScriptParser, MissingFileIsReportedWithItsPath) {
  testing_support::TempFolder folder;
  ScriptErrors errors;
  const std::string path = folder.Path() + "/absent.json";
  EXPECT_FALSE(LoadScript(path, errors));
  ASSERT_EQ(errors.size(), 1u);
  // The error carries the path exactly as it was passed in, folder included.
  EXPECT_EQ(errors[0].file, path);
  EXPECT_NE(errors[0].message.find("cannot open"), std::string::npos);
}

struct PointerLineCase {
  const char* pointer;
  // 0 means that the pointer leads to no value.
  int line;
};
class PointerLine : public ::testing::TestWithParam<PointerLineCase> {};

TEST_P(PointerLine, FindsTheLineOfTheValue) {
  const char* text = "{\n \"a\": [1,\n  {\"b/c\": \"x\\\"]\",\n   \"d\": {\"~e\": 2}}],\n \"f\": true\n}";
  EXPECT_EQ(LineOfPointer(text, GetParam().pointer), GetParam().line) << GetParam().pointer;
}
// In a JSON pointer ~1 stands for a slash and ~0 for a tilde, so /a/1/b~1c names the member "b/c".
// The cases expecting 0 are an index past the end, a missing member, a step into a plain value,
// and a pointer without its leading slash.
INSTANTIATE_TEST_SUITE_P(Cases, PointerLine,
                         ::testing::Values(PointerLineCase{"", 1}, PointerLineCase{"/a", 2}, PointerLineCase{"/a/0", 2},
                                           PointerLineCase{"/a/1", 3}, PointerLineCase{"/a/1/b~1c", 3},
                                           PointerLineCase{"/a/1/d/~0e", 4}, PointerLineCase{"/f", 5},
                                           PointerLineCase{"/a/2", 0}, PointerLineCase{"/g", 0},
                                           PointerLineCase{"/f/x", 0}, PointerLineCase{"a", 0}));
