#pragma once
// Plays one action of a trainee script through the real input paths, one frame at a time: a
// dwell of the gaze pointer, a touch on the screen, a key, the head turned toward a node, a
// sentence into the microphone, or a pause.
#include <memory>
#include <string>

#include "autopilot/Script.h"

namespace platform {
class Input;
class MicrophoneFileDevice;
class Node;
}  // namespace platform

namespace quillfern::autopilot {

class Head;
class SentenceCache;

/// What a player needs from the trainee around it (all outlive the player).
struct ActionContext {
  /// Turns the main camera toward what the trainee looks at.
  Head& head;
  /// The trainee's spoken sentences.
  SentenceCache& sentences;
  /// The microphone the trainee speaks into; null when the run has none (say then fails).
  platform::MicrophoneFileDevice* microphone = nullptr;
  /// Game time of the trainee's last tap, in seconds; taps of consecutive actions keep apart too.
  double lastTapSeconds = -1e9;
};

/// Where an action stands after a frame.
enum class ActionStatus { Running, Done, Failed };

class ActionPlayer {
 public:
  /// Seconds between two taps, within an action and across actions: never enough taps in a
  /// second to count as a skip.
  static constexpr double kTapSpacingSeconds = 0.5;

  virtual ~ActionPlayer() = default;
  /// The player of `action` (the action and the context must outlive it).
  static std::unique_ptr<ActionPlayer> For(const Action& action, ActionContext& context);

  /// Advances the action by one frame, in the input phase of the frame at game time `now`
  /// (seconds); events queued on `input` take effect in this frame.
  virtual ActionStatus Tick(platform::Input& input, double now) = 0;
  /// Why the action failed (empty unless Tick returned Failed).
  const std::string& Problem() const { return problem_; }

 protected:
  /// Records why the action failed; returns Failed for Tick to hand back.
  ActionStatus Fail(std::string problem) {
    problem_ = std::move(problem);
    return ActionStatus::Failed;
  }

 private:
  std::string problem_;
};

/// The first active node called `name` (carrying a button when `button`), or nullptr.
platform::Node* FindActiveNode(const std::string& name, bool button);

}  // namespace quillfern::autopilot
