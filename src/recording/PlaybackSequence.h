#pragma once
// The swap: the trainee watches their own answer from the character's seat. Before the fade-in
// the viewer moves to this step's head marker, the active avatar's recorder switches the
// avatar's live motion off and replays the recorded motion, and the recorded voice plays
// through the avatar's lip sync, so body and mouth move with the trainee's words. The step lasts
// as long as the motion clip; the voice is cut when the lip sync's voice goes off after the
// fade-out. A skipped playback leaves the avatar in its playback state.
#include "flow/Sequence.h"
#include "platform/core/Ref.h"

namespace platform {
class Node;
}

namespace quillfern::velmora {

class VelmoraAvatarRecorder;

class PlaybackSequence : public Sequence {
 public:
  /// The closing message shown in the Cardboard view mode (authored).
  platform::Ref<platform::Node> endMessage;

  /// The active avatar's recorder, found before the timeline (nullptr without one).
  VelmoraAvatarRecorder* recorder() const { return recorder_.Get(); }

 protected:
  /// Starts the motion and the voice, with the viewer at the head marker.
  void BeforeTimelineStart() override;
  /// Waits for the motion clip to end, then leaves the view mode (after the end message in Cardboard).
  platform::Routine Timeline() override;
  /// Hands the avatar back to its live motion and silences the voice.
  void AfterTimelineEnd() override;

 private:
  friend struct PlaybackSequenceRegistration;

  void PlayVoice();
  bool IsPlayingBack() const;

  platform::Ref<VelmoraAvatarRecorder> recorder_;
};

}  // namespace quillfern::velmora
