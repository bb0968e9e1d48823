#pragma once
// A step in which characters talk among themselves over an authored timeline while the trainee
// watches. It lasts until the timeline's last signal calls AnimationEnded, or until the trainee
// uses the skip control, which shows after ShowSkipDelay seconds.
#include "flow/Sequence.h"

namespace quillfern::velmora {

class CharactersDialogSequence : public Sequence {
 public:
  /// Seconds after the step is made before the skip control shows (authored).
  float ShowSkipDelay = 10.0f;
  /// The skip control, a text with a button, inactive at first (authored).
  platform::Ref<platform::Node> SkipText;

  /// For the timeline's final signal: the characters are done.
  void AnimationEnded();
  /// For the skip control: ends the step normally (with its outro) and stops the timeline.
  void Skip();

 protected:
  /// Base first, then shows the skip control after ShowSkipDelay seconds.
  void OnCreate() override;
  /// Waits, checking once per frame, until the characters are done.
  platform::Routine Timeline() override;
  /// Base first, then stops the step's timeline.
  void OnSkip() override;

 private:
  platform::Routine ShowSkipControl();
  void StopTimeline();

  bool animationEnded = false;
};

}  // namespace quillfern::velmora
