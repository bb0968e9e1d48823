#pragma once
// The view-mode choice: the trainee picks the headset viewer or the hand-held view, and the
// step ends once the view-mode switcher reports the switch done.
#include "flow/Sequence.h"
#include "vr/VRModes.h"

namespace quillfern::velmora {

class TransitionSequence : public Sequence {
 public:
  /// True once the trainee's view-mode choice has been carried out; shared by every transition
  /// step and set by the view-mode switcher (the same flag as VRModes::modeSelected).
  static inline bool& modeSelected = vr::VRModes::modeSelected;

  /// Switches to the stereo viewer.
  void SwitchToCardboard();
  /// Switches to the hand-held view.
  void SwitchToMagicWindow();

 protected:
  /// Base first; the step's screen panel draws for the main camera; clears modeSelected.
  void OnFirstFrame() override;
  /// Waits, checking once per frame, until modeSelected.
  platform::Routine Timeline() override;
};

}  // namespace quillfern::velmora
