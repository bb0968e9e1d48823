#pragma once
// The end menu: quit, or start the experience again from its first scene. The menu shown
// depends on the rig: one for the Cardboard viewer, one for headset or hand-held use.
#include "flow/Sequence.h"

namespace quillfern::velmora {

class EndSequence : public Sequence {
 public:
  /// The end menu for headset or hand-held use.
  platform::Ref<platform::Node> menuDefault;
  /// The end menu for the Cardboard viewer.
  platform::Ref<platform::Node> menuCardboard;

  /// Ends the application.
  void Quit();
  /// Loads the first scene 1 second from now, which starts the experience again.
  void Restart();

 protected:
  /// Shows the menu of the rig in use and hides the other.
  void OnCreate() override;
  /// Waits 5 seconds.
  platform::Routine Timeline() override;

 private:
  platform::Routine RestartAfterDelay();
};

}  // namespace quillfern::velmora
