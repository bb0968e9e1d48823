#pragma once
// One step of a scenario. Every step has the same life: on its first frame it adapts its UI
// references to the UI mode and starts CompleteTimeline, which runs Intro (rig placement,
// ambient audio, fade from black), the step's own Timeline and Outro (fade to black, unloading
// of the step's own scene), then reports the end to the sequence manager. Space, or five taps
// within a second, skips to Outro at any time before the end.
#include <cstdint>
#include <string>

#include "flow/MultiTap.h"
#include "platform/audio/AudioClip.h"
#include "platform/routine/Routine.h"
#include "platform/scene/Component.h"
#include "platform/scene/Scene.h"

namespace quillfern::velmora {

class PlatformSpecificUI;

class Sequence : public platform::Component {
 public:
  /// Tag of the phone rig's root node.
  static constexpr const char* CARDBOARD_RIG_TAG = "CardboardAvatar";
  /// Tag of the node that marks where the trainee's head belongs.
  static constexpr const char* HEAD_POSITION_TAG = "HeadPosition";
  /// Tag of an optional separate head marker for the phone rig.
  static constexpr const char* CARDBOARD_HEAD_POSITION_TAG = "CardboardHeadPositionSeperate";
  /// Height in metres given to the rig's root when it is placed at a head marker.
  static constexpr float CARDBOARD_HEAD_HEIGHT = 1.2f;

  /// What Intro does with the ambient audio.
  enum class AmbientAudioMode : std::int32_t { Clip = 0, Silence = 1, Ignore = 2 };

  /// Intro places the rig first.
  bool updatePositionOnStart = true;
  /// Intro leaves the view as it is instead of fading in from black.
  bool skipFadeFromBlack = false;
  /// Value of "sequence_name" in this step's analytics events.
  std::string analyticsName;
  /// The additively loaded scene this step lives in (empty unless a scene step set it).
  platform::SceneHandle sceneToUnload;

  /// True from the end of Intro until the end of Outro (run reports, tools).
  bool IsStarted() const { return sequenceStarted; }
  /// True once Outro has finished (run reports, tools).
  bool IsEnded() const { return sequenceEnded; }

 protected:
  /// Runs when the component is created; the base does nothing.
  void OnCreate() override {}
  /// UI swap, then starts CompleteTimeline and sends "sequence_start". Overrides call it.
  void OnFirstFrame() override;
  /// The skip check: a tap burst or the space key before the end skips to Outro.
  void OnFrame() override;
  /// Runs when the step is skipped, before its routines are stopped; the base does nothing.
  virtual void OnSkip() {}
  /// Runs just before Intro; the base does nothing.
  virtual void BeforeTimelineStart() {}
  /// Runs last, after "sequence_end"; skipped steps never reach it. The base does nothing.
  virtual void AfterTimelineEnd() {}
  /// The step's own content; the base waits one frame.
  virtual platform::Routine Timeline();
  /// One frame's wait, BeforeTimelineStart, Intro, Timeline, Outro, "sequence_end", AfterTimelineEnd.
  virtual platform::Routine CompleteTimeline();
  /// Places the rig, waits 1 second, hides the neutral environment for a scene step, sets the
  /// ambient audio, fades from black, then SequenceStarted.
  virtual platform::Routine Intro();
  /// Fades to black, unloads the step's own scene, shows the neutral environment, then SequenceEnded.
  virtual platform::Routine Outro();
  /// Marks the step started and tells the sequence manager.
  virtual void SequenceStarted();
  /// Marks the step ended (for good) and tells the sequence manager, which moves on.
  virtual void SequenceEnded();
  /// Moves the phone rig to the head markers (or the default place) and raises the sequence
  /// manager's PositionUpdatedEvent.
  void UpdatePosition();

  /// True from the end of Intro until the end of Outro.
  bool sequenceStarted = false;
  /// Set when Outro has finished; never cleared. Stops the skip check.
  bool sequenceEnded = false;
  /// The UI-mode switcher whose button pairs the UI swap uses (may be none).
  platform::Ref<PlatformSpecificUI> psui;

 private:
  friend struct SequenceRegistration;
  void SwapUiReferences();
  void ApplyAmbientAudio();

  AmbientAudioMode ambientAudioMode = AmbientAudioMode::Ignore;
  platform::AudioClipPtr ambientClip;
  Interaction::MultiTap multiTapDetector;
};

}  // namespace quillfern::velmora
