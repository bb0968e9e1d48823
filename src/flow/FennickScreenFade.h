#pragma once
// The one view fade of the experience, held by the sequence manager: every step fades from
// black when it starts and to black when it ends. It rides on the main camera, and finds the
// next main camera by itself when the one it rode on goes away.
#include "platform/camera/Camera.h"
#include "platform/fade/ScreenFade.h"

namespace quillfern::velmora {

class FennickScreenFade : public platform::ScreenFade {
 public:
  /// The camera the overlay is attached to (none until the first frame finds one).
  platform::Ref<platform::Camera> cam;

  /// A full fade from opaque to clear, for the caller to await.
  platform::Routine FadeFromBlackRoutine();
  /// A full fade from clear to opaque, for the caller to await.
  platform::Routine FadeToBlackRoutine();
  /// Starts the fade from opaque to clear on this component and returns at once.
  void FadeFromBlack();
  /// Starts the fade from clear to opaque on this component and returns at once.
  void FadeToBlack();

 protected:
  /// Draws the overlay, and a mesh renderer on its node, after the ordinary scene (sorting order 10).
  void OnFirstFrame() override;
  /// Attaches the overlay to the main camera while it has none.
  void OnFrame() override;
};

}  // namespace quillfern::velmora
