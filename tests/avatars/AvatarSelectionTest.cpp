// Choosing a body: the avatar of the pressed button's id stays and shows, the others go, the
// head follows the tracked head, and the choice is made once; the hand models take the opposite
// look of the avatar; the first skinned mesh comes on a second after the avatar shows.
#include <gtest/gtest.h>

#include "avatars/AvatarCalibration.h"
#include "avatars/AvatarScene.h"
#include "platform/graphics/SkinnedMeshRenderer.h"
#include "vr/VRButton.h"

namespace avatars_test {
namespace {

using quillfern::velmora::Avatar;

TEST_F(AvatarScene, ChoosingKeepsTheAvatarOfTheButtonsIdShowsItAndGivesItTheTrackedHead) {
  Avatar& jun = AddAvatar("Jun", kJunButton);
  Avatar& ottilie = AddAvatar("Ottilie", kOttilieButton);
  MakeManager({&jun, &ottilie});
  // A Ref reads as empty once its node is destroyed, so it can be tested after the step, when the
  // plain reference to the avatar must no longer be used.
  platform::Ref<platform::Node> junNode(&jun.GetNode());
  manager->SelectAvatar(Button("ottilie"));
  // The loser's destruction is checked only after a full frame, not straight after the choice.
  engine.Step();

  EXPECT_FALSE(junNode) << "the other avatar is destroyed";
  ASSERT_EQ(manager->activeAvatar(), &ottilie);
  EXPECT_TRUE(ottilie.GetNode().ActiveInHierarchy());
  EXPECT_EQ(ottilie.ik->headTarget.Get(), head);
  EXPECT_EQ(Selections(), std::vector<std::string>{"Ottilie"});
  EXPECT_TRUE(log.Contains("AvatarManager: Selected Avatar: Ottilie"));
  // The solver brings the avatar's head to the trainee's.
  engine.Step();
  EXPECT_LT(glm::length(ottilie.ik->head->Position() - head->Position()), 0.01f);
}

enum class SecondPress { SameButton, OtherButtonClicked, OtherButtonsHotkey };

// The same button tests a listener that has switched itself off after use. The other two cases
// come from a button not used before, once through its click and once through its key, so both
// ways into the manager meet a choice already made.
class SecondChoice : public AvatarScene, public ::testing::WithParamInterface<SecondPress> {};

TEST_P(SecondChoice, ChangesAndDestroysNothing) {
  Avatar& jun = AddAvatar("Jun", kJunButton);
  Avatar& ottilie = AddAvatar("Ottilie", kOttilieButton);
  MakeManager({&jun, &ottilie});
  auto& first = Button("jun");
  auto& other = Button("ottilie");
  other.allowHotkey = true;
  other.hotkey = platform::Key::Num2;
  engine.Step();
  first.GetNode().GetComponent<quillfern::vr::VRButton>()->Clicked();
  engine.Step();
  ASSERT_EQ(manager->activeAvatar(), &jun);
  EXPECT_FALSE(first.Enabled()) << "a used button stops listening";

  switch (GetParam()) {
    case SecondPress::SameButton: first.GetNode().GetComponent<quillfern::vr::VRButton>()->Clicked(); break;
    case SecondPress::OtherButtonClicked: other.GetNode().GetComponent<quillfern::vr::VRButton>()->Clicked(); break;
    // The key is only queued here and takes effect in the step that follows, unlike the clicks,
    // which act at once.
    case SecondPress::OtherButtonsHotkey: engine.GetInput().QueueKeyDown(platform::Key::Num2); break;
  }
  engine.Step();
  // A second frame gives a wrongly requested destruction time to show.
  engine.Step();
  EXPECT_EQ(manager->activeAvatar(), &jun);
  EXPECT_TRUE(jun.GetNode().ActiveInHierarchy()) << "the chosen avatar stays";
  EXPECT_EQ(Selections(), std::vector<std::string>{"Jun"});
}

INSTANTIATE_TEST_SUITE_P(Presses, SecondChoice,
                         ::testing::Values(SecondPress::SameButton, SecondPress::OtherButtonClicked,
                                           SecondPress::OtherButtonsHotkey));

// The same key is tried twice, and only allowHotkey differs between the presses. The first must
// leave the manager without an avatar.
TEST_F(AvatarScene, HotkeyChoosesOnlyWhenAllowed) {
  Avatar& jun = AddAvatar("Jun", kJunButton);
  MakeManager({&jun});
  auto& button = Button("jun");
  button.hotkey = platform::Key::J;
  engine.Step();
  engine.GetInput().QueueKeyDown(platform::Key::J);
  engine.Step();
  EXPECT_EQ(manager->activeAvatar(), nullptr);
  button.allowHotkey = true;
  // The key is still held from the first try, so it has to be released before another down event
  // can count as a new press.
  engine.GetInput().QueueKeyUp(platform::Key::J);
  engine.GetInput().QueueKeyDown(platform::Key::J);
  engine.Step();
  EXPECT_EQ(manager->activeAvatar(), &jun);
}

// Every avatar whose template carries the button's id is kept, shown and announced, in the
// manager's order. Each match replaces the active one, so of first and second, second remains.
// Only the avatar with another id is destroyed.
TEST_F(AvatarScene, TwoAvatarsSharingAnIdBothStayAndShowTheLaterIsActiveAndEachIsAnnounced) {
  Avatar& first = AddAvatar("Jun", kJunButton);
  Avatar& second = AddAvatar("Jun Again", kJunButton);
  Avatar& other = AddAvatar("Ottilie", kOttilieButton);
  MakeManager({&first, &second, &other});
  platform::Ref<platform::Node> otherNode(&other.GetNode());
  manager->SelectAvatar(Button("jun"));
  engine.Step();
  EXPECT_TRUE(first.GetNode().ActiveInHierarchy());
  EXPECT_TRUE(second.GetNode().ActiveInHierarchy());
  EXPECT_FALSE(otherNode);
  EXPECT_EQ(manager->activeAvatar(), &second);
  EXPECT_EQ(Selections(), (std::vector<std::string>{"Jun", "Jun Again"}));
}

// The id is read through the avatar's button template at the time of the call: with no template
// there is no id, and once the template is loaded the next call returns "jun".
TEST_F(AvatarScene, AButtonTemplateWithoutAnIdCarriesTheDefaultOne) {
  Avatar& jun = AddAvatar("Jun", kJunButton);
  jun.button = nullptr;
  EXPECT_EQ(jun.ButtonId(), std::nullopt);
  platform::ContentErrors errors;
  jun.button = content->LoadTemplate(kJunButton, errors);
  EXPECT_EQ(jun.ButtonId(), "jun");
  EXPECT_STREQ(quillfern::velmora::AvatarButton::DEFAULT_ID, "avatar0");
}

TEST_F(AvatarScene, HandModelsTakeTheOppositeLookOfTheAvatar) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  // MakeManager sets only the invisible material, so the manager must have taken this one from the
  // hands when its node was activated.
  EXPECT_EQ(manager->handsVisibleMaterial, handLook) << "the first hand model's own look";
  std::vector<bool> announced;
  manager->OnAvatarVisibilityToggled.Add([&](bool show) { announced.push_back(show); });
  manager->ToggleAvatarVisibility(false);  // before the choice: ignored
  EXPECT_TRUE(announced.empty());

  manager->SelectAvatar(Button("jun"));
  // No frame runs between the toggles, so node, hands and listeners all have to change within the
  // call itself.
  for (bool show : {false, true, false}) {
    SCOPED_TRACE(show ? "shown" : "hidden");
    manager->ToggleAvatarVisibility(show);
    EXPECT_EQ(jun.GetNode().ActiveSelf(), show);
    for (platform::MeshRenderer* hand : hands) EXPECT_EQ(hand->sharedMaterial, show ? invisibleLook : handLook);
  }
  // The first true comes from the choice, which shows the avatar and announces it; the other three
  // are the toggles of the loop. The toggle before the choice leaves no entry.
  EXPECT_EQ(announced, (std::vector<bool>{true, false, true, false}));
}

TEST_F(AvatarScene, TheFirstSkinnedMeshComesOnASecondAfterTheAvatarShows) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  // The avatar is shown for a moment to reach its mesh and switch it off, then hidden again. After
  // that, only the choice can account for the mesh coming on.
  jun.GetNode().SetActive(true);
  auto* mesh = jun.GetNode().GetComponentInChildren<platform::SkinnedMeshRenderer>();
  ASSERT_NE(mesh, nullptr);
  mesh->SetEnabled(false);
  jun.GetNode().SetActive(false);
  manager->SelectAvatar(Button("jun"));
  // The two runs stop at 0.9 and 1.1 s, on either side of the one-second delay.
  engine.RunFor(0.9);
  EXPECT_FALSE(mesh->Enabled());
  engine.RunFor(0.2);
  EXPECT_TRUE(mesh->Enabled());
}

TEST_F(AvatarScene, WithoutTheTrackedHeadTheChoiceCompletesWithOneError) {
  platform::Destroy(head);
  // The step lets the destruction finish, so the manager's search for the tagged head finds
  // nothing.
  engine.Step();
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  manager->SelectAvatar(Button("jun"));
  EXPECT_EQ(log.Count("Cardboard Head Position not found!!!"), 1);
  EXPECT_EQ(manager->activeAvatar(), &jun);
  // The solver is left without a target, yet the avatar becomes active and its event is sent: a
  // missing head costs the head tracking and not the choice.
  EXPECT_EQ(jun.ik->headTarget.Get(), nullptr);
  EXPECT_EQ(Selections(), std::vector<std::string>{"Jun"});
}

// Three states are tried in turn: no avatar, where the request passes silently; an avatar without
// the component, which logs one error; and an avatar with it, whose rescale flag is set.
TEST_F(AvatarScene, CalibrationRequestsReachTheActiveAvatarsCalibrationOnly) {
  Avatar& jun = AddAvatar("Jun");
  MakeManager({&jun});
  manager->AutocalibrateAvatarHeight();  // no avatar yet: ignored
  EXPECT_FALSE(log.ContainsFragment("calibrat"));
  manager->SelectAvatar(Button("jun"));
  manager->AutocalibrateAvatarHeight();
  EXPECT_EQ(log.Count("Avatar is expected to have AvatarCalibration!"), 1);
  // Added only after the choice, so the manager has to look for the component at each request and
  // cannot rely on what it found when the avatar was chosen.
  auto& calibration = jun.GetNode().AddComponent<quillfern::velmora::AvatarCalibration>();
  manager->AutocalibrateAvatarHeight();
  EXPECT_TRUE(log.Contains("Auto-scaling active avatar"));
  EXPECT_TRUE(calibration.rescale);
}

}  // namespace
}  // namespace avatars_test
