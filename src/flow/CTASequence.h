#pragma once
// A step that waits for a call to action: a press of its button, the phrase said aloud, or
// both. Subclasses and authored controls may complete it too by setting ctaWasCompleted.
#include <cstdint>
#include <string>

#include "flow/Sequence.h"
#include "platform/core/Event.h"

namespace quillfern::vr {
class VRButton;
}

namespace quillfern::velmora {

class CTASequence : public Sequence {
 public:
  /// Which kinds of action complete the step.
  enum class CTAType : std::int32_t { None = 0, Button = 1, Voice = 2, Both = 3 };

  /// The call-to-action button.
  platform::Ref<vr::VRButton> cta;
  /// Which kinds of action complete the step.
  CTAType ctaType = CTAType::None;
  /// The phrase the trainee can say instead of pressing (compared in lower case).
  std::string ctaPhrase;

  /// True once the action happened (tests, run reports).
  bool IsCompleted() const { return ctaWasCompleted; }

 protected:
  /// Base first, then hooks up the button and the phrase as ctaType asks.
  void OnFirstFrame() override;
  /// Waits, checking once per frame, until the action happened.
  platform::Routine Timeline() override;
  /// Stops listening to the button and to the recogniser.
  void OnDestroy() override;
  /// Listens to the recogniser's final phrases from now on.
  void StartRecording();

  /// Set when the action happened; ends Timeline.
  bool ctaWasCompleted = false;

 private:
  friend struct CTASequenceRegistration;
  void SetupClick();
  void OnCTAPhraseCompleted(const std::string& phrase);

  /// Listen for the phrase from the first frame on.
  bool startRecordingOnStart = true;
  platform::ListenerId clickListener = 0;
  bool listeningForPhrase = false;
};

}  // namespace quillfern::velmora
