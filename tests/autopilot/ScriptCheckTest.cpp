// A trainee script checked against the scenario it will run in, from real content files: steps
// and buttons that do not exist are refused before the run, naming them and the script line.
#include <gtest/gtest.h>

#include "autopilot/ScenarioNames.h"
#include "autopilot/ScriptCheck.h"
#include "autopilot/ScriptParser.h"
#include "platform/content/Content.h"
#include "platform/scene/Engine.h"
#include "support/TempFolder.h"

using namespace quillfern::autopilot;

namespace {

// Builds a small content folder on disk and reads its names afresh for each test. The folder is
// declared first and so destroyed last, after the content opened on it. A test may write more
// files and replace the content and names, since Check reads whatever the names hold when it is
// called.
struct ScriptCheckTest : ::testing::Test {
  testing_support::TempFolder folder;
  platform::Engine engine;
  std::unique_ptr<platform::Content> content;
  ScenarioNames names;
  std::vector<std::string> problems;

  // Every file is written before the content is opened and the names are read. If opening fails,
  // the fatal assertion ends the set-up and googletest skips the test body, so no test
  // dereferences a null content.
  void SetUp() override {
    folder.Write("project.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"}],
                                     "defaultScenario": "scenarios/test.json"})");
    // What stands in the start scene is shared by all steps: "Skip" may be tapped and "Main
    // Camera" looked at from either one.
    folder.Write("scenes/start.json", R"({"roots": [
      {"name": "Rig", "children": [{"name": "Main Camera"}]},
      {"name": "Skip", "components": [{"type": "BoxCollider"}, {"type": "VRButton"}]}]})");
    folder.Write("scenarios/test.json", R"({"type": "Scenario", "fields": {"Sequences": [
      "templates/steps/start.json", "templates/steps/check.json"]}})");
    // Carries an analytics name, which differs from its node's name, and a button of another type
    // than the scene's. "Title" has no components, so it can be looked at but not tapped.
    folder.Write("templates/steps/start.json", R"({"root": {"name": "Start Step",
      "components": [{"type": "Sequence", "fields": {"analyticsName": "start"}}],
      "children": [{"name": "Panel", "children": [
        {"name": "Begin", "components": [{"type": "BoxCollider"}, {"type": "VelmoraVRButton"}]},
        {"name": "Title"}]}]}})");
    // Has no analytics name and no button of its own: "Ready" is found only by following the
    // instance into the card template.
    folder.Write("templates/steps/check.json", R"({"root": {"name": "Voice Check",
      "components": [{"type": "Sequence"}],
      "children": [{"name": "Card", "instance": "templates/parts/card.json"}]}})");
    folder.Write("templates/parts/card.json", R"({"root": {"name": "Card",
      "children": [{"name": "Ready", "components": [{"type": "VRButton"}]}]}})");
    platform::ContentErrors errors;
    content = platform::Content::Open(folder.Path(), errors);
    ASSERT_TRUE(content);
    names = ReadScenarioNames(*content, "scenarios/test.json", problems);
  }

  // Parses the text as a script called "trainee.json", then checks it against the current names. A
  // text that does not parse fails the test and gives back the parser's errors, so the scripts
  // passed here must be well formed and wrong only in the names they use.
  ScriptErrors Check(const std::string& text) {
    ScriptErrors errors;
    auto script = ParseScript(text, "trainee.json", errors);
    EXPECT_TRUE(script);
    return script ? CheckScript(*script, names) : errors;
  }
};

}  // namespace

// The start scene's names are kept apart from those of the steps, so "Skip" and "Main Camera" are
// looked up in the shared sets.
TEST_F(ScriptCheckTest, ReadsStepNamesNodesAndButtonsFromTemplatesAndNestedInstances) {
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(names.steps.size(), 2u);
  EXPECT_EQ(names.steps[0].names, std::vector<std::string>{"start"});
  EXPECT_EQ(names.steps[1].names, std::vector<std::string>{"Voice Check"});  // no analytics name: the node's
  EXPECT_TRUE(names.steps[0].buttons.contains("Begin"));  // a derived button type counts
  EXPECT_FALSE(names.steps[0].buttons.contains("Title"));
  EXPECT_TRUE(names.steps[0].nodes.contains("Title"));
  EXPECT_TRUE(names.steps[1].buttons.contains("Ready"));
  EXPECT_TRUE(names.sharedButtons.contains("Skip"));
  EXPECT_TRUE(names.sharedNodes.contains("Main Camera"));
}

// "Skip" passes in a step that lacks it because the start scene has it, and "Title" passes because
// a look needs only a node, where a tap or gaze needs a button.
TEST_F(ScriptCheckTest, ScriptNamingOnlyWhatExistsPasses) {
  EXPECT_TRUE(Check(R"({"steps": [
    {"step": "start", "actions": [{"tap": "Begin"}, {"look": "Title", "seconds": 1}, {"gaze": "Skip"}]},
    {"step": "Voice Check", "actions": [{"gaze": "Ready"}, {"look": "Main Camera", "seconds": 1}]}]})")
                  .empty());
}

// One script with a single wrong name and the error it must give. The name becomes the end of the
// test's name, so it must be unique and made of letters and digits.
struct UnknownNameCase {
  const char* name;
  const char* script;
  int line;
  const char* pointer;
  const char* message;
};
// The fixture is already a googletest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class UnknownName : public ScriptCheckTest, public ::testing::WithParamInterface<UnknownNameCase> {};

// Exactly one error: a single wrong name must not set off others. The assertion also guards the
// reads of errors[0].
TEST_P(UnknownName, IsRefusedWithItsLine) {
  ScriptErrors errors = Check(GetParam().script);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].line, GetParam().line);
  EXPECT_EQ(errors[0].pointer, GetParam().pointer);
  EXPECT_EQ(errors[0].message, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnknownName,
    ::testing::Values(
        UnknownNameCase{"Step", "{\"steps\": [\n{\"step\": \"strat\"}]}", 2, "/steps/0",
                        "no step named \"strat\" in scenarios/test.json (its steps: start, Voice Check)"},
        UnknownNameCase{"Button", "{\"steps\": [{\"step\": \"start\", \"actions\": [\n\n{\"tap\": \"Begn\"}]}]}", 3,
                        "/steps/0/actions/0/tap",
                        "no button named \"Begn\" in step \"start\" (templates/steps/start.json) or the start scene"},
        UnknownNameCase{"ButtonOfAnotherStep", "{\"steps\": [{\"step\": \"start\", \"actions\": [\n{\"gaze\": \"Ready\"}]}]}",
                        2, "/steps/0/actions/0/gaze",
                        "no button named \"Ready\" in step \"start\" (templates/steps/start.json) or the start scene"},
        UnknownNameCase{"NodeThatIsNoButton", "{\"steps\": [{\"step\": \"start\", \"actions\": [\n{\"tap\": \"Title\"}]}]}",
                        2, "/steps/0/actions/0/tap",
                        "no button named \"Title\" in step \"start\" (templates/steps/start.json) or the start scene; "
                        "a node of that name exists but carries no button"},
        UnknownNameCase{"LookTarget",
                        "{\"steps\": [{\"step\": \"Voice Check\", \"actions\": [\n{\"look\": \"Marla\", \"seconds\": 2}]}]}",
                        2, "/steps/0/actions/0/look",
                        "no node named \"Marla\" in step \"Voice Check\" (templates/steps/check.json) or the start scene"},
        UnknownNameCase{"UntilNode", "{\"steps\": [{\"step\": \"start\", \"actions\": [\n{\"tap\": \"Begin\", \"until\": \"Done\"}]}]}",
                        2, "/steps/0/actions/0/tap",
                        "no node named \"Done\" (the \"until\" of this action) in step \"start\" (templates/steps/start.json) or "
                        "the start scene"},
        UnknownNameCase{"WaitGoneNode", "{\"steps\": [{\"step\": \"start\", \"actions\": [\n{\"wait\": 5, \"gone\": \"Gone\"}]}]}",
                        2, "/steps/0/actions/0/wait",
                        "no node named \"Gone\" (the \"gone\" of this action) in step \"start\" (templates/steps/start.json) or "
                        "the start scene"}),
    [](const auto& info) { return std::string(info.param.name); });

// The scenario file itself can be read; only the template it lists does not exist. The problems go
// to a list of their own, so the count of one covers this read alone.
TEST_F(ScriptCheckTest, UnreadableStepTemplateIsAProblemNamingTheFile) {
  folder.Write("scenarios/broken.json", R"({"type": "Scenario", "fields": {"Sequences": ["templates/steps/gone.json"]}})");
  std::vector<std::string> found;
  ReadScenarioNames(*content, "scenarios/broken.json", found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], "templates/steps/gone.json: cannot be read");
}

// The step's template names a scene, the project maps that name to a file, and the step's second
// name comes from the analytics name found in that file.
TEST_F(ScriptCheckTest, SceneStepGoesByBothNamesAndOffersTheNodesOfItsScene) {
  folder.Write("project.json", R"({"scenes": [{"name": "Start", "file": "scenes/start.json"},
                                               {"name": "Office", "file": "scenes/office.json"}]})");
  // "Desk" is a root beside the step's node and "Marla" a child of it, so the script below shows
  // that the whole scene is offered, not just the step's own branch.
  folder.Write("scenes/office.json", R"({"roots": [{"name": "Desk"},
    {"name": "Office Step", "components": [{"type": "DummySequence", "fields": {"analyticsName": "overheard"}}],
     "children": [{"name": "Marla"}]}]})");
  folder.Write("scenarios/scene.json", R"({"type": "Scenario", "fields": {"Sequences": ["templates/steps/scene.json"]}})");
  folder.Write("templates/steps/scene.json",
               R"({"root": {"name": "Overheard", "components": [{"type": "SceneSequence", "fields": {"sceneName": "Office"}}]}})");
  platform::ContentErrors errors;
  // Opened again because the project now lists a second scene, which the step needs to find
  // "Office".
  content = platform::Content::Open(folder.Path(), errors);
  ASSERT_TRUE(content);
  names = ReadScenarioNames(*content, "scenarios/scene.json", problems);
  EXPECT_TRUE(problems.empty());
  ASSERT_EQ(names.steps.size(), 1u);
  // The template's node name comes first, then the scene's analytics name. They differ only in the
  // case of one letter, so both must be kept as written.
  EXPECT_EQ(names.steps[0].names, (std::vector<std::string>{"Overheard", "overheard"}));
  // Both entries mean the same single step, each by one of its names, and each looks at a node
  // that exists only in the office scene.
  EXPECT_TRUE(Check(R"({"steps": [{"step": "overheard", "actions": [{"look": "Marla", "seconds": 2}]},
                                  {"step": "Overheard", "actions": [{"look": "Desk", "seconds": 1}]}]})")
                  .empty());
}
