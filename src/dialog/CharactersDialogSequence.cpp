/*
 * Holds a step open until a flag is set, either by the timeline's signal or by the skip control.
 * Timeline() polls that flag, while a separate routine started in OnCreate reveals the skip
 * control after its delay.
 */
#include "dialog/CharactersDialogSequence.h"

#include "platform/animation/TimelinePlayer.h"
#include "platform/content/Registry.h"
#include "platform/scene/Node.h"

namespace quillfern::velmora {

VELMORA_REGISTER(CharactersDialogSequence, Sequence) {
  type.Field("ShowSkipDelay", &CharactersDialogSequence::ShowSkipDelay)
      .Field("SkipText", &CharactersDialogSequence::SkipText)
      .Method("AnimationEnded", &CharactersDialogSequence::AnimationEnded)
      .Method("Skip", &CharactersDialogSequence::Skip);
}

void CharactersDialogSequence::OnCreate() {
  Sequence::OnCreate();
  StartRoutine(ShowSkipControl());
}

// Shown once, even when the step has ended by then (its outro may still be running).
platform::Routine CharactersDialogSequence::ShowSkipControl() {
  co_await platform::Wait(ShowSkipDelay);
  if (SkipText) SkipText->SetActive(true);
}

platform::Routine CharactersDialogSequence::Timeline() {
  co_await platform::Until([this] { return animationEnded; });
}

void CharactersDialogSequence::OnSkip() {
  Sequence::OnSkip();
  StopTimeline();
}

void CharactersDialogSequence::AnimationEnded() { animationEnded = true; }

void CharactersDialogSequence::Skip() {
  // Lets the wait in Timeline() finish at its next check; the player has to be stopped separately
  // because that wait does not touch it.
  animationEnded = true;
  StopTimeline();
}

void CharactersDialogSequence::StopTimeline() {
  // A step without a timeline player is accepted and nothing is stopped.
  if (auto* timeline = GetNode().GetComponentInChildren<platform::TimelinePlayer>(true)) timeline->Stop();
}

}  // namespace quillfern::velmora
