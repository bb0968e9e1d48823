#pragma once
// The shipped conversation scene played as a step in a copy of the shipped content. Its timeline
// plays Marla's lines and gives the part signals; or, for tests of the controller's own rules, the
// timeline is stopped and the test gives the signals. Tests press, say or type answers the ways a
// trainee does.
#include <string>
#include <vector>

#include "dialog/DialogController.h"
#include "support/ShippedStepFixture.h"

namespace platform {
class AudioSource;
class BoxCollider;
class TextLabel;
class TimelinePlayer;
}  // namespace platform

namespace quillfern::velmora {
class VelVoiceButton;
}

namespace dialog_test {

/// Seconds of one simulated frame of the test engine.
constexpr double kFrame = 1.0 / 72.0;

/// Who gives the controller its part signals.
enum class Signals { ByTest, ByTimeline };

struct ConversationFixture : testing_support::ShippedStepFixture {
  /// Every answer the controller accepted, in order.
  std::vector<quillfern::velmora::DialogAnswer> answers;
  /// How often DialogEndedEvent was raised.
  int ended = 0;

  /// Writes `dialogJson` as the dialog file of the copy (unless empty), plays the conversation
  /// step, and returns once the script has loaded (or failed) and the step's intro is over.
  void StartConversation(const std::string& dialogJson = "", Signals signals = Signals::ByTest);
  /// Changes the authored fields of the controller in the copy's conversation scene (before StartConversation).
  void EditController(const std::function<void(nlohmann::json& fields)>& change) const;
  /// The conversation's timeline player.
  platform::TimelinePlayer& Director() const;
  /// The controller of the conversation (fails the test when there is none).
  quillfern::velmora::DialogController& Controller() const;
  /// Marla's own voice (her lip sync follows it), which the timeline plays her lines on.
  platform::AudioSource& MarlasVoice() const;
  /// The node at `path` below the conversation's root.
  platform::Node& Node(const std::string& path) const;
  /// Option `i` (1 or 2): its button, its label, its collider.
  quillfern::velmora::VelVoiceButton& Button(int i) const;
  platform::TextLabel& Label(int i) const;
  platform::BoxCollider& Collider(int i) const;
  /// Whether the options panel and the explanation panel are up.
  bool OptionsUp() const;
  bool ExplanationUp() const;

  /// The timeline's signals around the character's lines.
  void PartEnded() { Controller().TimelinePartEnded(); }
  void PartStarted() { Controller().TimelinePartStarted(); }
  /// Brings part `part` (counted from 0) to its question: earlier parts answered right by the next key.
  void AskPart(int part);
  /// Presses the key for one frame, as the keyboard does.
  void Press(platform::Key key);
  /// Game seconds from now until `done` holds (checked once per frame), at most `maxSeconds`.
  double SecondsUntil(const std::function<bool()>& done, double maxSeconds = 10.0);
  /// Steps frames for up to `wallSeconds` of wall time until `done`: work on other threads
  /// (the script's file, the recogniser) takes wall time.
  bool StepUntil(const std::function<bool()>& done, double wallSeconds = 10.0);
};

/// Expects `seconds` to be `expected` up to the frame the change shows in.
void ExpectAfter(double seconds, double expected, const char* what);

}  // namespace dialog_test
