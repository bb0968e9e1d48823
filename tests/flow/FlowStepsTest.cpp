// The steps that frame a run: briefs and their scrolling, the disclaimer and its stand-in, the
// view-mode choice, the end menu and restart, steps in their own scene, and delayed activation.
#include "flow/FlowFixture.h"

#include "flow/BriefSequence.h"
#include "flow/DelayedActivation.h"
#include "flow/EndSequence.h"
#include "flow/TransitionSequence.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/TextLabel.h"
#include "vr/VRButton.h"
#include "vr/VRRigManager.h"

namespace flow_test {
namespace {

using quillfern::velmora::BriefSequence;

// A world panel with a 400 x 200 viewport, the content inside it and the text inside that.
std::string BriefTemplate(const std::string& name) {
  // Each reference is written as "#<root>/<path>:<type>", so the root's name and the references
  // are both built from `name`; a root renamed on its own would leave them pointing nowhere. Down
  // starts active while Up, Next and both faces start inactive, so a test can tell what the step
  // switched. Content starts at x = 7, which shows whether a call wrote the position at all.
  return R"({"name": ")" + name + R"(", "components": [
      {"type": "Canvas", "fields": {"renderMode": "WorldSpace"}}, {"type": "RectTransform", "fields": {"sizeDelta": [600, 400]}},
      {"type": "BriefSequence", "fields": {"analyticsName": "brief",
        "scrollContent": "#)" + name + R"(/Viewport/Content:RectTransform", "viewport": "#)" + name + R"(/Viewport:RectTransform",
        "briefText": "#)" + name + R"(/Viewport/Content/Text:Text", "downButton": "#)" + name + R"(/Down", "upButton": "#)" + name + R"(/Up",
        "mugshot1": "#)" + name + R"(/Face1:Image", "mugshot2": "#)" + name + R"(/Face2:Image", "cta": "#)" + name + R"(/Next:VRButton"}}],
    "children": [
      {"name": "Viewport", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 200]}}], "children": [
        {"name": "Content", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 200], "anchoredPosition": [7, 0]}}], "children": [
          {"name": "Text", "components": [{"type": "RectTransform", "fields": {"sizeDelta": [400, 50]}},
                                          {"type": "Text", "fields": {"fontSize": 24}}]}]}]},
      {"name": "Down"}, {"name": "Up", "active": false},
      {"name": "Face1", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Face2", "active": false, "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Next", "active": false, "components": [{"type": "BoxCollider"}, {"type": "VRButton"}]}]})";
}

// 40 copies of a 65-character sentence make 2600 characters, meant to overflow the 200-high
// viewport at font size 24. The text holds no quotes or backslashes because it is pasted unescaped
// into a JSON string.
std::string LongText() {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "Marla has had a hard week and wants to talk it through with you. ";
  return text;
}

// Adds access to the current step's parts on top of the shared fixture. Both helpers ask the
// manager anew on each call, so after the scenario advances they refer to the new step.
struct FlowSteps : FlowFixture {
  // Gives nullptr while there is no manager, no current step, or a current step of another type,
  // which lets it serve as a wait condition while the scene is still loading.
  BriefSequence* Brief() const {
    auto* manager = Manager();
    platform::Node* node = manager ? manager->currentSequence() : nullptr;
    return node ? node->GetComponent<BriefSequence>() : nullptr;
  }
  // Runs one brief template as two steps, so only the brief files differ between them. Both texts
  // go into JSON as they are and must need no escaping. `extra` is appended straight after the
  // Briefs list, so if it is not empty it has to begin with a comma.
  void StartBriefs(const std::string& firstText, const std::string& secondText, const std::string& extra = "") {
    folder.Write("briefs/one.json", R"({"type": "Brief", "fields": {"briefText": ")" + firstText +
                                        R"(", "mugshot1": "images/marla.png"}})");
    // The second brief names no portrait, unlike the first, so a test can see that a portrait does
    // not carry over from step to step.
    folder.Write("briefs/two.json", R"({"type": "Brief", "fields": {"briefText": ")" + secondText + R"("}})");
    WriteTemplate("brief", BriefTemplate("Brief"));
    WriteScenario({"brief", "brief"}, R"("Briefs": ["briefs/one.json", "briefs/two.json"])" + extra);
    Start();
    // The step has to exist before the extra frame below, otherwise that frame could pass while
    // the scene is still loading and the text would not be measured yet.
    RunUntil([&] { return Brief() != nullptr; });
    engine->Step();  // first frame; the text is measured at its end
  }
  // The path is relative to the current step's root. There must be a current step when this is
  // called, since neither the manager nor its step is checked here.
  platform::Node* Part(const std::string& path) const { return Manager()->currentSequence()->Find(path); }
};

// Text that needs no scrolling makes zero scroll steps, and the call to action must not wait for a
// scroll that can't happen.
TEST_F(FlowSteps, BriefThatFitsShowsItsCallToActionAtOnceAndNoScrollButtons) {
  StartBriefs("Short and clear.", "Second.");
  BriefSequence* brief = Brief();
  EXPECT_EQ(brief->TimesToScroll(), 0);
  // Next is inactive in the template and Down is active, so these two checks show changes made by
  // the step itself. Up merely has to stay as it was.
  EXPECT_TRUE(Part("Next")->ActiveSelf());
  EXPECT_FALSE(Part("Down")->ActiveSelf());
  EXPECT_FALSE(Part("Up")->ActiveSelf());
  EXPECT_EQ(Part("Viewport/Content/Text")->GetComponent<platform::TextLabel>()->text, "Short and clear.");
  // The first brief has one portrait: that node alone is shown, with the brief's image.
  EXPECT_TRUE(Part("Face1")->ActiveSelf());
  EXPECT_EQ(Part("Face1")->GetComponent<platform::Image>()->sprite, "images/marla.png");
  EXPECT_FALSE(Part("Face2")->ActiveSelf());
}

// Walks the whole way down and back up, checking the position against the measured text height at
// each step down. For a text 500 high the loop would see 0 + 200 and 200 + 200 still short of 500,
// then stop at 400 + 200, which makes two steps.
TEST_F(FlowSteps, LongBriefScrollsOneViewportPerStepUntilItsEndIsInView) {
  StartBriefs(LongText(), "Second.");
  BriefSequence* brief = Brief();
  // The template gives the text a height of 50; the height used here is the one found after the
  // first frame has measured the label, so it must not be read any earlier.
  const float textHeight = Part("Viewport/Content/Text")->GetComponent<platform::RectTransform>()->Size().y;
  const int steps = brief->TimesToScroll();
  // Stops the test here when nothing scrolls, because with zero steps the loops below would run no
  // checks and pass without proving anything.
  ASSERT_GE(steps, 1) << "text height " << textHeight;
  EXPECT_FALSE(Part("Next")->ActiveSelf());
  auto* content = Part("Viewport/Content")->GetComponent<platform::RectTransform>();

  brief->ScrollUp();  // at the start: nothing
  EXPECT_EQ(brief->TimesScrolled(), 0);
  // A refused scroll must not write the position: x is still the template's 7. The first real
  // scroll sets x to 0, as the loop checks.
  EXPECT_EQ(content->anchoredPosition, platform::Vec2(7, 0));
  for (int i = 1; i <= steps; ++i) {
    // Before the last step the end of the text is still out of view.
    EXPECT_LT(content->anchoredPosition.y + 200.0f, textHeight);
    brief->ScrollDown();
    EXPECT_EQ(content->anchoredPosition, platform::Vec2(0, 200.0f * float(i)));
    EXPECT_TRUE(Part("Up")->ActiveSelf());
  }
  // Together with the check at the top of the loop this pins the step count from both sides: one
  // step fewer would leave the end hidden, and this many is enough.
  EXPECT_GE(content->anchoredPosition.y + 200.0f, textHeight);
  EXPECT_TRUE(Part("Next")->ActiveSelf());
  EXPECT_FALSE(Part("Down")->ActiveSelf());
  brief->ScrollDown();  // at the end: nothing
  EXPECT_EQ(brief->TimesScrolled(), steps);
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 200.0f * float(steps));

  // Runs `steps` times, one call for each scroll down, so the content must land exactly on 0 and
  // the buttons must swap back.
  for (int i = steps - 1; i >= 0; --i) brief->ScrollUp();
  EXPECT_FLOAT_EQ(content->anchoredPosition.y, 0.0f);
  EXPECT_FALSE(Part("Up")->ActiveSelf());
  EXPECT_TRUE(Part("Down")->ActiveSelf());
  EXPECT_TRUE(Part("Next")->ActiveSelf());  // scrolling back does not hide the call to action
}

TEST_F(FlowSteps, EachBriefStepShowsTheNextBrief) {
  // Both texts are short, so Next is available at once and can be pressed without scrolling first.
  StartBriefs("First.", "Second.");
  Part("Next")->GetComponent<quillfern::vr::VRButton>()->Clicked();
  // Brief() is tested first because there may be no brief step while the scenario moves on. The
  // label is looked up again on each pass, since the text has to be read from whichever step is
  // current by then.
  RunUntil([&] { return Brief() && Brief()->GetNode().Find("Viewport/Content/Text")->GetComponent<platform::TextLabel>()->text == "Second."; });
  // The index counts from 0, so the second step reads entry 1 of the scenario's list.
  EXPECT_EQ(ActiveScenario()->BriefIndex, 1);
  // The second brief has no portrait, so its copy of the face stays inactive as in the template.
  EXPECT_FALSE(Part("Face1")->ActiveSelf());
}

// A missing brief is reported in the log but must not block the run: the step still starts, and a
// press on Next still ends it.
TEST_F(FlowSteps, BriefStepBeyondTheScenariosBriefsSaysSoAndStillEnds) {
  WriteTemplate("brief", BriefTemplate("Brief"));
  // No Briefs field is written, so the list is empty and index 0 is already out of range.
  WriteScenario({"brief"});
  // The capture has to exist before Start, because the message may be logged while the step is
  // being set up.
  platform::LogCapture log;
  Start();
  RunUntil([&] { return Brief() != nullptr; });
  EXPECT_TRUE(log.ContainsFragment("has no brief at BriefIndex 0 (it holds 0)"));
  engine->Step();
  // Waits for the step to be running before the press, so that the end checked below follows from
  // a press made during the step.
  RunUntil([&] { return Brief()->IsStarted(); });
  Part("Next")->GetComponent<quillfern::vr::VRButton>()->Clicked();
  RunUntil([&] { return Brief()->IsEnded(); });
}

TEST_F(FlowSteps, DummyShowsItsPlaceholderForTheDisclaimerSeconds) {
  // Both templates share this child. The reference to it can't be shared, because it begins with
  // the name of each template's own root.
  const std::string label = R"("children": [{"name": "Label", "components": [{"type": "WorldText"}]}])";
  WriteTemplate("dummy", R"({"name": "Dummy", "components": [{"type": "DummySequence", "fields": {"disclaimerText": "#Dummy/Label:WorldText"}}], )" + label + "}");
  WriteTemplate("disclaimer", R"({"name": "Disclaimer", "components": [{"type": "DisclaimerSequence", "fields": {"disclaimerText": "#Disclaimer/Label:WorldText"}}], )" + label + "}");
  // The scenario supplies one text and one duration for both steps. The dummy takes over only the
  // duration and shows its own placeholder instead of the text.
  WriteScenario({"dummy", "disclaimer"}, R"("DisclaimerText": "Practice, not assessment.", "DisclaimerSeconds": 3)");
  Start();
  RunUntil([&] { return CurrentName() == "Dummy"; });
  engine->Step();
  // Fetched through the base type, since only the started and ended state common to all steps is
  // needed here.
  auto* sequence = Manager()->currentSequence()->GetComponent<quillfern::velmora::Sequence>();
  EXPECT_EQ(Manager()->currentSequence()->Find("Label")->GetComponent<platform::TextLabel>()->text, "[Placeholder]");
  RunUntil([&] { return sequence->IsStarted(); });
  // Measured from the step's start and not from the scene's, so loading and any lead-in before the
  // start don't count towards the expected 3.5 seconds.
  const double started = Now();
  RunUntil([&] { return sequence->IsEnded(); });
  EXPECT_NEAR(Now() - started, 3.0 + 0.5, 0.05);  // the disclaimer's seconds, then the fade to black
  RunUntil([&] { return CurrentName() == "Disclaimer"; });
  engine->Step();
  EXPECT_EQ(Manager()->currentSequence()->Find("Label")->GetComponent<platform::TextLabel>()->text, "Practice, not assessment.");
}

// A choice made in an earlier run must not let this step pass: it has to wait until the mode is
// chosen while it is running.
TEST_F(FlowSteps, TransitionWaitsForTheViewModeAndClearsAStaleChoice) {
  WriteTemplate("transition", R"({"name": "View Mode", "components": [{"type": "TransitionSequence"}]})");
  WriteScenario({"transition"});
  Start();
  // Set before the step becomes current, so the step itself has to clear it.
  quillfern::velmora::TransitionSequence::modeSelected = true;  // left over from an earlier run
  RunUntil([&] { return CurrentName() == "View Mode"; });
  auto* step = Manager()->currentSequence()->GetComponent<quillfern::velmora::Sequence>();
  // Three seconds are ample for the step to start and to react to the stale flag if it were going
  // to.
  RunFor(3.0);
  EXPECT_TRUE(step->IsStarted());
  quillfern::vr::VRModes::modeSelected = true;  // as the view-mode switcher sets it
  // The limit is 2 seconds in place of the usual 30, so a step that notices the choice only much
  // later fails.
  RunUntil([&] { return step->IsEnded(); }, 2.0);
}

// `headset` decides which rig the scene uses, and `cardboardShown` says which of the two menus
// must remain visible. `name` becomes the last part of the test's name, so it may hold only
// letters, digits and underscores.
struct EndCase {
  const char* name;
  bool headset;
  bool cardboardShown;
};
// FlowSteps is a plain fixture without a parameter; the second base adds GetParam() to it.
class EndMenu : public FlowSteps, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndMenu, ShowsTheMenuOfTheRigInUse) {
  const bool headset = GetParam().headset;
  // Puts a smaller start scene in place before Start loads it: just the scenario manager and the
  // two rigs, with only the rig in use active. The first literal is wrapped in std::string because
  // two character pointers can't be joined with +.
  folder.Write("scenes/start.json", std::string(R"({"roots": [
    {"name": "Scenario Manager", "components": [{"type": "ScenarioManager", "fields": {
       "sequenceManagerTemplate": "templates/sequence-manager.json", "mobileScenario": "scenarios/test.json"}}]},
    {"name": "Rigs", "components": [{"type": "VRRigManager", "fields": {"headsetBuild": )") + (headset ? "true" : "false") +
    R"(, "oculusRig": "#Oculus", "cardboardRig": "#Cardboard"}}]},
    {"name": "Oculus", "active": )" + (headset ? "true" : "false") + R"(}, {"name": "Cardboard", "active": )" + (headset ? "false" : "true") + R"(}]})");
  // Both menus are active in the template, so the step has to hide the wrong one; leaving them
  // alone would fail one of the two checks.
  WriteTemplate("end", R"({"name": "End", "components": [{"type": "EndSequence", "fields": {"menuDefault": "#End/Default", "menuCardboard": "#End/Cardboard"}}],
    "children": [{"name": "Default"}, {"name": "Cardboard"}]})");
  WriteScenario({"end"});
  Start();
  RunUntil([&] { return CurrentName() == "End"; });
  EXPECT_EQ(Part("Cardboard")->ActiveSelf(), GetParam().cardboardShown);
  EXPECT_EQ(Part("Default")->ActiveSelf(), !GetParam().cardboardShown);
}

// Covers both builds, with the expected menu reversed between them: without a headset the
// cardboard menu stays, with one the default menu does.
INSTANTIATE_TEST_SUITE_P(Rigs, EndMenu,
                         ::testing::Values(EndCase{"Cardboard", false, true}, EndCase{"Headset", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The restart runs on its own one-second delay and doesn't wait for the five seconds of the end
// step.
TEST_F(FlowSteps, EndStepLastsFiveSecondsAndRestartReloadsTheFirstSceneOneSecondAfterThePress) {
  WriteTemplate("end", R"({"name": "End", "components": [{"type": "EndSequence"}]})");
  WriteScenario({"end"});
  Start();
  RunUntil([&] { return CurrentName() == "End"; });
  auto* end = Manager()->currentSequence()->GetComponent<quillfern::velmora::EndSequence>();
  RunUntil([&] { return end->IsStarted(); });
  const double started = Now();
  // A Ref turns empty once its node is destroyed, so it can tell the old manager from a new one of
  // the same name. A raw pointer would simply dangle after the reload.
  platform::Ref<platform::Node> firstManager(engine->FindByName("Scenario Manager"));
  end->Restart();
  // 0.95 seconds falls just short of the one-second delay, and the further 0.1 brings it to 1.05,
  // just past it. Together they bound the delay from both sides.
  RunFor(0.95);
  EXPECT_TRUE(firstManager);
  RunFor(0.1);
  EXPECT_FALSE(firstManager);  // the start scene was loaded again
  EXPECT_TRUE(engine->FindByName("Scenario Manager"));
  // Only about 1.05 seconds have passed since the step started, so the reload can't have come from
  // the step running out.
  EXPECT_LT(Now() - started, 5.0);
}

// Quit only raises a request on the engine, which can be read straight after the call without
// running a frame. The test process itself goes on.
TEST_F(FlowSteps, QuitEndsTheApplication) {
  WriteTemplate("end", R"({"name": "End", "components": [{"type": "EndSequence"}]})");
  WriteScenario({"end"});
  Start();
  RunUntil([&] { return CurrentName() == "End"; });
  Manager()->currentSequence()->GetComponent<quillfern::velmora::EndSequence>()->Quit();
  EXPECT_TRUE(engine->QuitRequested());
}

TEST_F(FlowSteps, StepInItsOwnSceneHidesTheEnvironmentUnloadsItsSceneAndAdvances) {
  // A scene can be loaded by name only if the project lists it, so the entry has to be written
  // before Start.
  WriteProject(R"({"name": "Office", "file": "scenes/office.json"})");
  // The desk stands for scenery that goes away with the scene, while the other root carries the
  // step that must outlive it.
  folder.Write("scenes/office.json", R"({"roots": [{"name": "Office Desk"},
    {"name": "Office Step", "components": [{"type": "ProbeSequence", "fields": {"analyticsName": "office", "timelineSeconds": 1}}]}]})");
  WriteTemplate("office", R"({"name": "Office", "components": [{"type": "SceneSequence", "fields": {"sceneName": "Office"}}]})");
  // The following step never finishes, so the scenario stays on it while the last checks run.
  WriteStep("after", "After", R"("holdForever": true)");
  WriteScenario({"office", "after"});
  platform::LogCapture log;
  Start();
  // Looked up before the scene step hides the environment, so the same node can be checked both
  // hidden and shown again.
  auto* environment = quillfern::velmora::VelmoraAbstractEnvironment::Instance();
  RunUntil([&] { return CurrentName() == "Office"; });
  RunUntil([&] { return engine->FindByName("Office Step") != nullptr; });
  EXPECT_TRUE(log.Contains("Starting SceneSequence with scene: Office"));
  auto* step = engine->FindByName("Office Step")->GetComponent<ProbeSequence>();
  RunUntil([&] { return step->Started(); });
  EXPECT_TRUE(step->sceneToUnload.IsLoaded());
  EXPECT_EQ(engine->ActiveScene()->Name(), "Office");
  EXPECT_FALSE(environment->GetNode().ActiveSelf());
  // A copy of the handle lets the test ask about the scene after the step has unloaded it.
  const platform::SceneHandle office = step->sceneToUnload;
  // The step pointer stays usable past the unload because its node is moved under the current
  // scenario step first; left in the Office scene it would be destroyed with it.
  RunUntil([&] { return step->IsEnded(); });
  EXPECT_FALSE(office.IsLoaded());
  EXPECT_TRUE(environment->GetNode().ActiveSelf());
  EXPECT_EQ(step->GetNode().Parent(), Manager()->currentSequence());  // it survived the unloading
  RunUntil([&] { return CurrentName() == "After"; });
  // The pair comes from the step inside the loaded scene, which has the analytics name. The step
  // that loaded it adds no events of its own.
  EXPECT_EQ(EventNames(), (std::vector<std::string>{"sequence_start office", "sequence_end office"}));
}

TEST_F(FlowSteps, SceneOutsideTheProjectListIsRefusedByName) {
  // The name looks like a path, but scenes are looked up by name in the project's list, so it
  // matches no entry and no file is opened for it.
  WriteTemplate("office", R"({"name": "Office", "components": [{"type": "SceneSequence", "fields": {"sceneName": "../../secret"}}]})");
  WriteScenario({"office"});
  platform::LogCapture log;
  Start();
  RunUntil([&] { return CurrentName() == "Office"; });
  // Gives the scenario time to move on if a refused scene were treated as a finished step.
  RunFor(3.0);
  EXPECT_TRUE(log.ContainsFragment("scene '../../secret' is not in the scene list")) ;
  // Only the start scene is loaded.
  EXPECT_EQ(engine->Scenes().size(), 1u);
  EXPECT_EQ(CurrentName(), "Office");  // nothing advances the scenario
}

TEST_F(FlowSteps, DelayedActivationShowsItsTargetAfterTheDelay) {
  // The target is active in the template, so it is the component that hides it first and shows it
  // again after the delay. The probe holds forever to keep the step current meanwhile.
  WriteTemplate("delayed", R"({"name": "Delayed", "components": [{"type": "ProbeSequence", "fields": {"holdForever": true}},
    {"type": "DelayedActivation", "fields": {"target": "#Delayed/Skip", "delay": 2.5}}], "children": [{"name": "Skip"}]})");
  WriteScenario({"delayed"});
  Start();
  RunUntil([&] { return CurrentName() == "Delayed"; });
  // The component needs a frame to hide its target before the first check.
  engine->Step();
  platform::Node* skip = Part("Skip");
  EXPECT_FALSE(skip->ActiveSelf());
  // 2.4 seconds stays below the delay of 2.5, and the next 0.15 takes the total to 2.55.
  RunFor(2.4);
  EXPECT_FALSE(skip->ActiveSelf());
  RunFor(0.15);
  EXPECT_TRUE(skip->ActiveSelf());
}

}  // namespace
}  // namespace flow_test
