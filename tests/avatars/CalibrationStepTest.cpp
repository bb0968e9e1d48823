// The shipped calibration step in the shipped start scene: one choice button per avatar, raised
// above their templates' places, gone once one is chosen; the chosen body seated in the neutral
// environment's chair; the scenario's phrase ends the voice check, whose hint shows once after
// 15 s while it keeps listening.
#include <gtest/gtest.h>

#include "avatars/Avatar.h"
#include "avatars/AvatarManager.h"
#include "avatars/AvatarSeat.h"
#include "avatars/CalibrationSequence.h"
#include "avatars/FirstPersonHead.h"
#include "flow/VelmoraAbstractEnvironment.h"
#include "platform/camera/Camera.h"
#include "platform/graphics/Humanoid.h"
#include "platform/ik/FullBodyIK.h"
#include "platform/scene/Node.h"
#include "support/ShippedStepFixture.h"
#include "voice/SpeechRecognitionManager.h"

namespace avatars_test {
namespace {

using quillfern::velmora::Avatar;
using quillfern::velmora::AvatarManager;

// Plays the real step and scene, and puts the test in the recogniser's place: PlayCalibration
// starts the step, Click makes the choice, Hear supplies a phrase, and the RunFor and RunUntil
// calls let frames pass so that the step can react. Calibration, Listening and Hear read live
// state, so they belong after the step has been played.
struct CalibrationStep : testing_support::ShippedStepFixture {
  // Null until a test has played the step and looked the recogniser up; Listening and Hear
  // dereference it without a check.
  quillfern::voice::SpeechRecognitionManager* recogniser = nullptr;

  // Plays the shipped calibration step with the scenario changed by `change`, up to the end of
  // its intro; the recogniser stays quiet and the test says what it heard.
  void PlayCalibration(const std::function<void(quillfern::velmora::Scenario&)>& change = {}) {
    Play({"templates/steps/calibration.json"}, change);
    recogniser = engine->FindFirst<quillfern::voice::SpeechRecognitionManager>();
    // An ASSERT macro returns from the enclosing function, which is why this helper has to return
    // void.
    ASSERT_NE(recogniser, nullptr);
    // Hear invokes the event object directly, so listeners still receive phrases while the
    // component is disabled.
    recogniser->SetEnabled(false);
    RunUntil([&] { return Calibration().IsStarted(); });
  }
  CalibrationSequence& Calibration() const { return StepAs<CalibrationSequence>(); }
  // The step counts as listening while the event has a subscriber; a listener added by a test
  // itself would count as well.
  bool Listening() const { return recogniser->PhraseCompletedEvent.ListenerCount() > 0; }
  void Hear(const std::string& phrase) const { recogniser->PhraseCompletedEvent.Invoke(phrase); }
  platform::Node* Find(const std::string& path) const { return Step().Find(path); }
  // A missing node counts as not shown, so a false result covers both an absent node and one
  // hidden by itself or by a parent.
  bool Shown(const std::string& path) const { return Find(path) && Find(path)->ActiveInHierarchy(); }
};

TEST_F(CalibrationStep, OffersOneRaisedButtonPerAvatarThenSeatsTheChosenOneAndListensForThePhrase) {
  PlayCalibration();
  AvatarManager* manager = AvatarManager::Instance();
  // Asserted rather than expected, because the loop below indexes both lists up to 1.
  ASSERT_EQ(manager->Avatars().size(), 2u);
  ASSERT_EQ(Calibration().avatarsButtons.size(), 2u);
  const char* buttons[] = {"Choose Jun", "Choose Ottilie"};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(buttons[i]);
    platform::Node* button = Calibration().avatarsButtons[i].Get();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->Name(), buttons[i]);
    EXPECT_EQ(button->Parent(), &Step());
    EXPECT_EQ(manager->Avatars()[i]->button->RootName(), buttons[i]) << "in the avatars' order";
    EXPECT_NEAR(button->Position().y, 1.2f, 1e-5f) << "raised 0.2 above the template's 1.0";
  }
  EXPECT_TRUE(Shown("Avatar Instructions"));
  EXPECT_FALSE(Shown("Voice Panel"));
  EXPECT_FALSE(Listening()) << "the voice check waits for the choice";

  Click("Choose Jun");
  RunUntil([&] { return Shown("Voice Panel"); }, 1.0);
  EXPECT_FALSE(Find("Choose Jun")) << "the buttons go once the choice is made";
  EXPECT_FALSE(Find("Choose Ottilie"));
  EXPECT_FALSE(Shown("Avatar Instructions"));
  EXPECT_TRUE(Listening());
  EXPECT_EQ(Calibration().ctaPhrase, "I'm ready") << "the scenario's phrase";

  // The body sits in the neutral environment's chair, its hands on the table.
  auto* environment = quillfern::velmora::VelmoraAbstractEnvironment::Instance();
  // The environment's reference is not typed as AvatarSeat, so the cast gives null for another
  // kind of seat, and the assertion stops the test before it is dereferenced.
  auto* seat = dynamic_cast<quillfern::velmora::AvatarSeat*>(environment->seat.Get());
  ASSERT_NE(seat, nullptr);
  platform::FullBodyIK& ik = *manager->activeAvatar()->ik;
  // Compares the nodes themselves, not their positions: the solver must follow the chair's own
  // targets, so that moving a target later moves the body.
  EXPECT_EQ(ik.pelvisTarget, seat->pelvisTarget);
  EXPECT_EQ(ik.leftArmTarget, seat->leftHandTarget);
  RunFor(0.1);
  EXPECT_LT(glm::length(ik.leftHand->Position() - seat->leftHandTarget->Position()), 0.001f);
  EXPECT_LT(glm::length(ik.rightHand->Position() - seat->rightHandTarget->Position()), 0.001f);

  Hear("i'm ready");
  RunUntil([&] { return Calibration().IsEnded(); }, 5.0);
  EXPECT_FALSE(Calibration().ErrorHintShown());
}

TEST_F(CalibrationStep, WithoutTheAvatarChoiceNoButtonsAreMadeAndTheVoiceCheckStartsAtOnce) {
  // The flag is changed through the scenario callback handed to Play, and no click follows, so
  // nothing but the flag can have started the voice check.
  PlayCalibration([](quillfern::velmora::Scenario& scenario) { scenario.ShouldShowAvatarSelection = false; });
  RunFor(0.1);
  EXPECT_TRUE(Calibration().avatarsButtons.empty());
  EXPECT_FALSE(Find("Choose Jun"));
  EXPECT_TRUE(Shown("Voice Panel"));
  EXPECT_TRUE(Listening());
}

TEST_F(CalibrationStep, TheVoiceCheckEndsOnlyOnTheScenariosOwnPhrase) {
  PlayCalibration([](quillfern::velmora::Scenario& scenario) { scenario.CtaPhrase = "Let us begin"; });
  Click("Choose Ottilie");
  RunUntil([&] { return Listening(); }, 1.0);
  // The phrase that ends the step in the other tests is a wrong one here. The second that follows
  // gives a mistaken match time to show itself before the check.
  Hear("i'm ready");
  RunFor(1.0);
  EXPECT_FALSE(Calibration().IsCompleted());
  // No new setup comes between the two phrases: the wrong one must have left the step listening.
  Hear("let us begin");
  RunUntil([&] { return Calibration().IsEnded(); }, 5.0);
}

TEST_F(CalibrationStep, TheHintShowsOnceAfterFifteenSecondsAndTheStepKeepsListening) {
  PlayCalibration();
  Click("Choose Jun");
  RunUntil([&] { return Listening(); }, 1.0);
  // The 15 s are measured from the start of listening, not from the start of the step, so the time
  // spent choosing an avatar does not count.
  const double listening = Now();
  RunUntil([&] { return Now() >= listening + 14.8; }, 20.0);
  EXPECT_FALSE(Shown("Voice Panel/Error Hint"));
  EXPECT_TRUE(Shown("Voice Panel/Prompt"));
  // Takes the clock from about 14.8 s to about 15.2 s of listening, so the two groups of checks
  // stand on either side of the 15 s mark.
  RunFor(0.4);
  EXPECT_TRUE(Shown("Voice Panel/Error Hint"));
  EXPECT_FALSE(Shown("Voice Panel/Prompt"));
  // Hidden again, it stays hidden: the hint comes once.
  Find("Voice Panel/Error Hint")->SetActive(false);
  // Longer than the 15 s wait itself, so a timer that started over would have brought the hint
  // back by now.
  RunFor(20.0);
  EXPECT_FALSE(Shown("Voice Panel/Error Hint"));
  EXPECT_TRUE(Listening());
  Hear("i'm ready");
  RunUntil([&] { return Calibration().IsEnded(); }, 5.0);
}

TEST_F(CalibrationStep, TheViewIsTheAvatarsEyesItTurnsTheHeadAndTheHandsRestOnTheTableUnlessTheirTargetMoves) {
  PlayCalibration();
  Click("Choose Ottilie");
  RunFor(0.5);
  Avatar& ottilie = *AvatarManager::Instance()->activeAvatar();
  platform::FullBodyIK& ik = *ottilie.ik;
  platform::Node& camera = platform::Camera::Main()->GetNode();
  auto* seat = dynamic_cast<quillfern::velmora::AvatarSeat*>(quillfern::velmora::VelmoraAbstractEnvironment::Instance()->seat.Get());
  ASSERT_NE(seat, nullptr);
  // Read before the camera turns, as the reference for the check that turning the head leaves the
  // hands alone.
  const platform::Vec3 leftHand = ik.leftHand->Position();
  EXPECT_TRUE(ottilie.GetNode().GetComponent<quillfern::velmora::FirstPersonHead>()->HeadHidden());

  // A drag turns the camera; the avatar's head turns with it and its eyes stay at the camera.
  camera.SetRotation(platform::math::Euler(10.0f, 35.0f, 0.0f));
  RunFor(0.1);
  EXPECT_LT(platform::math::Angle(ik.head->Rotation(), camera.Rotation()), 1.0f);
  const platform::Node* eye = ottilie.GetNode().GetComponentInChildren<platform::Humanoid>()->Bone(platform::HumanBone::LeftEye);
  EXPECT_LT(glm::length(eye->Position() - camera.Position()), 0.06f) << "the view is taken from the avatar's eyes";
  EXPECT_LT(glm::length(ik.leftHand->Position() - leftHand), 0.001f) << "the hands stay on the table";

  // Moving a hand's target moves the hand.
  seat->leftHandTarget->SetPosition(seat->leftHandTarget->Position() + platform::Vec3(0.05f, 0.1f, 0.0f));
  RunFor(0.1);
  EXPECT_LT(glm::length(ik.leftHand->Position() - seat->leftHandTarget->Position()), 0.01f);
}

// The parameter is the name of the choice button to click, so the whole path from choice to office
// chair runs once per body.
class OfficeChair : public CalibrationStep, public ::testing::WithParamInterface<const char*> {};

TEST_P(OfficeChair, SeatsTheChosenBodyWithItsHandsOnTheTable) {
  // Calls Play itself because PlayCalibration plays the calibration step alone; the recogniser
  // must therefore be found and silenced here too.
  Play({"templates/steps/calibration.json", "templates/steps/overheard.json"});
  recogniser = engine->FindFirst<quillfern::voice::SpeechRecognitionManager>();
  recogniser->SetEnabled(false);
  RunUntil([&] { return Calibration().IsStarted(); });
  Click(GetParam());
  RunUntil([&] { return Listening(); }, 1.0);
  Hear("i'm ready");
  platform::Node* chair = nullptr;
  // The lookup is repeated inside the condition because the chair is awaited after the phrase; the
  // assignment keeps the node for the checks below.
  RunUntil([&] { return (chair = engine->FindByName("Trainee Chair")) != nullptr; }, 10.0);
  RunFor(1.5);
  auto* seat = chair->GetComponent<quillfern::velmora::AvatarSeat>();
  ASSERT_NE(seat, nullptr);
  platform::FullBodyIK& ik = *AvatarManager::Instance()->activeAvatar()->ik;
  // The solver was bound to the neutral environment's chair during calibration; it must now hold
  // this chair's targets instead.
  EXPECT_EQ(ik.pelvisTarget, seat->pelvisTarget);
  const platform::Node* top = engine->FindByName("Table")->Find("Top");
  // Takes the top's position as its centre and its world scale as its size, so the surface lies
  // half the height above the centre: a centre at 0.70 with a height of 0.04 gives 0.72.
  const float tableTop = top->Position().y + top->LossyScale().y * 0.5f;
  for (auto [hand, target] : {std::pair{ik.leftHand.Get(), seat->leftHandTarget.Get()}, std::pair{ik.rightHand.Get(), seat->rightHandTarget.Get()}}) {
    EXPECT_LT(glm::length(hand->Position() - target->Position()), 0.001f) << hand->Name() << " reaches its target";
    // Accepts a target from 0.005 to 0.035 above the surface.
    EXPECT_NEAR(target->Position().y, tableTop + 0.02f, 0.015f) << "the palm rests on the table";
    // The near edge is the centre less half the depth along z. With the 0.1 added, a target passes
    // once it lies beyond a point 0.1 short of that edge.
    EXPECT_GT(target->Position().z + 0.1f, top->Position().z - top->LossyScale().z * 0.5f) << "over the table, not before it";
  }
}

INSTANTIATE_TEST_SUITE_P(Bodies, OfficeChair, ::testing::Values("Choose Jun", "Choose Ottilie"));

}  // namespace
}  // namespace avatars_test
