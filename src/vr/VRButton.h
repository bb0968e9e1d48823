#pragma once
// A world-space button pressed in three ways: by a tracked hand entering its trigger volume
// (headset rig, at most once per cooldown), by the gaze pointer resting on it for a dwell time
// (Cardboard view, once per gaze visit), or by a tap on the phone screen (magic window). Every
// press raises `onClick` and gives colour, animation and sound feedback. Needs a collider on its
// node. Derived buttons override Clicked() or the protected hooks (calling the base).
#include <string>

#include "platform/audio/AudioClip.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/math/Math.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"
#include "platform/ui/PointerEventTrigger.h"

namespace platform {
class Image;
}

namespace quillfern::vr {

/// The click event hook of a button.
using VRButtonClicked = platform::Event<>;

class VRButton : public platform::Component {
 public:
  /// Tag of the colliders that press buttons.
  static constexpr const char* HAND = "Hand";
  /// Seconds between the click event and the feedback when `shouldDelayFeedback`.
  static constexpr float FEEDBACK_DELAY = 0.95f;

  /// Play `animationName` on the node's animation controller on click.
  bool shouldPlayAnimationOnTrigger = false;
  /// Animation state played on click (authored).
  std::string animationName;
  /// Give the feedback FEEDBACK_DELAY seconds after the click event instead of at once.
  bool shouldDelayFeedback = false;
  /// Play `clip` at the button on click.
  bool shouldPlaySoundOnTrigger = false;
  /// Ignore the gaze until `interactionDelay` seconds have passed.
  bool shouldDelayInteraction = true;
  /// Seconds after creation during which the gaze is ignored.
  float interactionDelay = 1.0f;
  /// Countdown of the interaction delay, in seconds.
  float interactionDelayTimer = 1.0f;
  /// Gaze dwell time that clicks, in seconds.
  float GazeTimeout = 2.0f;
  /// Click sound (authored); none plays nothing.
  platform::AudioClipPtr clip;
  /// Image colour at rest.
  platform::Color DefaultColor{0.1960784f, 0.4470589f, 0.854902f, 1.0f};
  /// Image colour while gazed at.
  platform::Color EnterColor{0.0f, 0.0f, 1.0f, 1.0f};
  /// Image colour after a click.
  platform::Color SelectedColor{1.0f, 0.0f, 0.0f, 1.0f};
  /// Raised on every click.
  VRButtonClicked onClick;
  /// Dwell time of the current gaze visit, in seconds.
  float gazeTime = 0.0f;
  /// The gaze pointer is on the button.
  bool gazeIsInside = false;
  /// A click happened during the current gaze visit.
  bool clicked = false;
  /// The panel image on the node, tinted by the colours (found at creation).
  platform::Ref<platform::Image> uiImage;
  /// Minimum seconds between two hand presses.
  float cooldownDuration = 2.0f;
  /// Game time of the last hand press, in seconds.
  float lastActivationTime = -2.0f;

  /// Performs a click: `clicked`, `onClick`, then (after the feedback delay) colour, animation, sound.
  virtual void Clicked();
  /// Pointer-enter handler: tint EnterColor, the gaze is inside.
  void OnGazeEnter(const platform::PointerEventData& eventData);
  /// Pointer-exit handler: tint DefaultColor, end the gaze visit, clear the reticle's progress.
  void OnGazeExit(const platform::PointerEventData& eventData);

 protected:
  void OnCreate() override;
  void OnFrame() override;
  void OnDestroy() override;
  void OnTriggerEnter(platform::Collider& other) override;

 private:
  platform::Routine Feedback(float delay);
  void RegisterPointerHandlers();
  void Tint(const platform::Color& color);
  void CheckTap();
  void Dwell();

  platform::Ref<platform::PointerEventTrigger> trigger_;
  platform::ListenerId enterListener_ = 0;
  platform::ListenerId exitListener_ = 0;
};

}  // namespace quillfern::vr
