// Placing the rig at the head markers, and the UI swap of a step's reference fields and arrays
// through the UI-mode switcher's pairs.
#include <gtest/gtest.h>

#include "flow/FlowFixture.h"
#include "flow/SequenceManager.h"
#include "vr/PlatformSpecificUI.h"

namespace flow_test {
namespace {

using platform::Node;
using platform::Vec3;
using quillfern::velmora::ButtonReferences;
using quillfern::velmora::PlatformSpecificUI;
using quillfern::velmora::Sequence;
using quillfern::velmora::SequenceManager;
using quillfern::velmora::UiMode;

// The order of the members matters: the engine must exist before the scene reference is bound, and
// the folder comes first so that it outlives the engine. Analytics go into that folder, so the
// tests leave no events elsewhere.
struct SceneFixture : ::testing::Test {
  testing_support::TempFolder data;
  platform::Engine engine;
  platform::Scene& scene = engine.CreateScene("Test");
  SceneFixture() { platform::Analytics::SetSinkPath(data.Path() + "/analytics.jsonl"); }
};

// The three flags choose which tagged nodes exist. `expected` and `expectedYaw` are compared only
// when there is a rig.
struct RigCase {
  const char* name;
  bool rig, head, separate;
  Vec3 expected;
  float expectedYaw;
};

class RigPlacement : public SceneFixture, public ::testing::WithParamInterface<RigCase> {};

// Builds just the nodes a case asks for, places the rig once and compares its pose. The event must
// be raised once in each case, whether or not there was a rig to move.
TEST_P(RigPlacement, FollowsTheMarkersThatExist) {
  const RigCase& c = GetParam();
  auto& manager = scene.CreateRoot("Sequence Manager").AddComponent<SequenceManager>();
  int raised = 0;
  manager.PositionUpdatedEvent.Add([&] { ++raised; });
  Node* rig = nullptr;
  if (c.rig) {
    rig = &scene.CreateRoot("Rig");
    rig->SetTag(Sequence::CARDBOARD_RIG_TAG);
    // Starts far from each expected position, so a call that moves nothing fails.
    rig->SetPosition({9, 9, 9});
  }
  if (c.head) {
    Node& head = scene.CreateRoot("Head");
    head.SetTag(Sequence::HEAD_POSITION_TAG);
    // Head and separate marker differ in position, height and yaw, so the result shows which of
    // them was followed.
    head.SetPosition({2, 1.7f, 3});
    head.SetRotation(platform::math::Euler(0, 90, 0));
  }
  if (c.separate) {
    Node& marker = scene.CreateRoot("Separate");
    marker.SetTag(Sequence::CARDBOARD_HEAD_POSITION_TAG);
    marker.SetPosition({-1, 1.4f, 4});
    marker.SetRotation(platform::math::Euler(0, 45, 0));
  }
  auto& step = scene.CreateRoot("Step").AddComponent<ProbeSequence>();
  step.CallUpdatePosition();
  EXPECT_EQ(raised, 1);
  // Without a rig only the event can be checked.
  if (!rig) return;
  EXPECT_NEAR(glm::distance(rig->Position(), c.expected), 0.0f, 1e-5f);
  EXPECT_NEAR(platform::math::Angle(rig->Rotation(), platform::math::Euler(0, c.expectedYaw, 0)), 0.0f, 1e-3f);
}

// A separate marker gives its whole pose, height 1.4 included, but only when the head marker
// exists too. With the head marker alone the rig takes x, z and yaw from it and a fixed height of
// 1.2, not the marker's 1.7. Without a head marker it goes to (0, 1.2, -0.75) facing yaw 0, even
// if the separate marker is there.
INSTANTIATE_TEST_SUITE_P(
    Markers, RigPlacement,
    ::testing::Values(RigCase{"HeadAndSeparate", true, true, true, {-1, 1.4f, 4}, 45},
                      RigCase{"HeadOnly", true, true, false, {2, 1.2f, 3}, 90},
                      RigCase{"SeparateOnly", true, false, true, {0, 1.2f, -0.75f}, 0},
                      RigCase{"NoMarker", true, false, false, {0, 1.2f, -0.75f}, 0},
                      RigCase{"NoRigStillRaisesTheEvent", false, true, true, {0, 0, 0}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The swap: which node a field holds after the first frame, for each mode and pair shape.
struct SwapCase {
  // One pair, one held item and the item expected after the swap. `array` puts the held item into
  // the list field instead of the single one, because the two treat a missing copy differently.
  const char* name;
  UiMode mode;
  // Pair members by letter: 'A', 'B', 'C' or ' ' for none; the field (or array element) holds `held`.
  char vr, nonVr;
  char held;
  bool array;
  char expected;  // ' ' = empty
};

class UiSwap : public SceneFixture, public ::testing::WithParamInterface<SwapCase> {
 protected:
  // The same letter gives the same node each time, created on first use, so results can be
  // compared by pointer. A blank gives nullptr, which stands for a missing copy or an empty field.
  Node* Item(char letter) {
    if (letter == ' ') return nullptr;
    std::string name(1, letter);
    if (Node* n = engine.FindByName(name)) return n;
    return &scene.CreateRoot(name);
  }
};

TEST_P(UiSwap, ReplacesHeldItemsByThePairsCopyForTheMode) {
  const SwapCase& c = GetParam();
  for (char letter : {'A', 'B', 'C'}) Item(letter);
  auto& ui = scene.CreateRoot("UI").AddComponent<PlatformSpecificUI>();
  // Mode, pairs and the held item must all be set before the frame below, since the swap runs in
  // the step's first frame.
  ui.uiMode = c.mode;
  ui.buttonReferences.push_back(ButtonReferences{Item(c.vr), Item(c.nonVr)});
  // A later pair with the same item is never looked at.
  ui.buttonReferences.push_back(ButtonReferences{Item(c.held), Item('C')});
  auto& step = scene.CreateRoot("Step").AddComponent<ProbeSequence>();
  step.SetSwitcher(&ui);
  if (c.array) step.many = {Item(c.held)};
  else step.single = Item(c.held);
  engine.Step();
  // The list keeps its length: an element without a copy is emptied in place, so index 0 stays
  // valid.
  Node* got = c.array ? step.many[0].Get() : step.single.Get();
  EXPECT_EQ(got, Item(c.expected)) << (got ? got->Name() : "empty");
}

// With 'A' held, the pair A/B and the NonVR mode, the field ends as B. If the pair has no copy for
// the mode, a single field keeps A, while a list element becomes empty. The search ends at the
// first pair holding the item; going on to the later pair A/C would have given C.
INSTANTIATE_TEST_SUITE_P(
    Pairs, UiSwap,
    ::testing::Values(SwapCase{"NonVrTakesTheNonVrCopy", UiMode::NonVR, 'A', 'B', 'A', false, 'B'},
                      SwapCase{"NonVrWithoutCopyKeepsTheField", UiMode::NonVR, 'A', ' ', 'A', false, 'A'},
                      SwapCase{"VrTakesTheVrCopy", UiMode::VR, 'A', 'B', 'B', false, 'A'},
                      SwapCase{"VrWithoutCopyKeepsTheField", UiMode::VR, ' ', 'B', 'B', false, 'B'},
                      SwapCase{"ArrayNonVrTakesTheNonVrCopy", UiMode::NonVR, 'A', 'B', 'A', true, 'B'},
                      SwapCase{"ArrayNonVrWithoutCopyBecomesEmpty", UiMode::NonVR, 'A', ' ', 'A', true, ' '},
                      SwapCase{"ArrayVrWithoutCopyBecomesEmpty", UiMode::VR, ' ', 'B', 'B', true, ' '},
                      SwapCase{"ItemInNoPairStays", UiMode::NonVR, 'A', 'B', 'C', false, 'C'}),
    [](const auto& info) { return std::string(info.param.name); });

// The same field is swapped when the step is of the type that declares it and left alone when the
// step's type only inherits it.
TEST_F(SceneFixture, SwapTakesTheStepsOwnPrivateFieldsButNotInheritedPrivateOnes) {
  Node& vr = scene.CreateRoot("VR");
  Node& screen = scene.CreateRoot("Screen");
  auto& ui = scene.CreateRoot("UI").AddComponent<PlatformSpecificUI>();
  ui.uiMode = UiMode::NonVR;
  ui.buttonReferences.push_back(ButtonReferences{&vr, &screen});
  auto& own = scene.CreateRoot("Own").AddComponent<ProbeSequence>();
  auto& child = scene.CreateRoot("Child").AddComponent<ProbeChildSequence>();
  // The cast gives both list entries the same pointer type, without which the loop's list could
  // not be deduced.
  for (ProbeSequence* step : {&own, static_cast<ProbeSequence*>(&child)}) {
    step->SetSwitcher(&ui);
    step->hidden = &vr;
    step->single = &vr;
  }
  engine.Step();
  EXPECT_EQ(own.hidden.Get(), &screen);
  EXPECT_EQ(child.hidden.Get(), &vr);
  // The inherited public field is still swapped, so the child was processed and only its private
  // field was passed over.
  EXPECT_EQ(child.single.Get(), &screen);
}

// With no switcher in the scene there is nothing to swap through, and the step must carry on
// regardless.
TEST_F(SceneFixture, NoSwitcherLeavesTheFieldsAndTheStepStarts) {
  Node& vr = scene.CreateRoot("VR");
  auto& step = scene.CreateRoot("Step").AddComponent<ProbeSequence>();
  step.single = &vr;
  engine.Step();
  EXPECT_EQ(step.single.Get(), &vr);
  // A running routine shows that the step got past the swap and began its work.
  EXPECT_GT(step.RoutineCount(), 0u);
}

}  // namespace
}  // namespace flow_test
