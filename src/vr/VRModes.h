#pragma once
// Switches the phone between its two view modes at run time: the Cardboard view (stereo
// rendering through the "cardboard" stereo device) and the magic window (one view, turned by the
// gyroscope and by touch drags). A switch spans two frames, since a device load takes effect one
// frame later; the view-mode choice step polls `modeSelected` instead of being called back.
#include "core/Singleton.h"
#include "platform/routine/Routine.h"

namespace platform {
class Node;
}

namespace quillfern::vr {

class VRModes : public core::Singleton<VRModes> {
 public:
  /// The phone view modes.
  enum class Mode { None = 0, MagicWindow = 1, Cardboard = 2 };

  /// The mode the user chose last; kept across ResetMode so SetSelectedMode can return to it.
  Mode SelectedMode = Mode::None;
  /// Authored: tapping cycles through the modes (a test scene).
  bool testScene = false;
  /// True in the phone build (set at creation); the Go* operations do nothing otherwise.
  bool isCardboardBuild = false;
  /// Position of the test cycle, 0..2.
  int count = 0;

  /// True once a switch to either view has completed; cleared by ResetMode. The view-mode
  /// choice step clears it when it starts and waits for it.
  static inline bool modeSelected = false;

  /// Starts the switch to the Cardboard view (phone build only).
  void GoToCardboard();
  /// Starts the switch to the magic window (phone build only).
  void GoToMagicBox();
  /// Re-enters SelectedMode (phone build only); nothing while it is None.
  void SetSelectedMode();
  /// Leaves any stereo view: no device, stereo off, cameras reset, `modeSelected` cleared.
  void ResetMode();
  /// Removes the MagicWindow from the main camera's parent node, if it has one.
  void ExitMagicWindow();
  /// True when the loaded stereo device is "cardboard" (any letter case).
  static bool IsXRCardboard();

 protected:
  void OnCreate() override;
  void OnFirstFrame() override;
  void OnFrame() override;

 private:
  platform::Routine SwitchToVR();
  platform::Routine SwitchTo2D();
  void AdvanceTestCycle();
  static void ResetCameras();
  static platform::Node* MagicWindowNode();
};

}  // namespace quillfern::vr
