#pragma once
// What the recording step noticed while the trainee answered, frame by frame: the microphone's
// level, whether the trainee was looking at the character, and when she hummed or nodded. A
// finished take is handed on through AnswerTimeline::TakeFinished, so that what keeps the
// trainee's history hears of every take without the step knowing about it.
#include <memory>
#include <vector>

#include "platform/core/Event.h"
#include "platform/core/Ref.h"

namespace quillfern::velmora {

class EyeTracking;
class Scenario;

/// One frame of the answer.
struct AnswerSample {
  /// Seconds since the answer began.
  float seconds = 0.0f;
  /// The microphone's level as the recogniser reported it (0 = silence).
  float level = 0.0f;
  /// Whether the trainee's gaze was on the character during that frame.
  bool eyeContact = false;
};

/// The frames of one take and the character's reactions, in seconds since the answer began.
struct AnswerFrames {
  std::vector<AnswerSample> samples;
  std::vector<float> hums;
  std::vector<float> nods;
};

class AnswerTimeline {
 public:
  /// Starts a take at game time `now` (seconds), forgetting any earlier one; eye contact is read
  /// from `tracker`, the trainee's counting eye tracker (none: no eye contact).
  void Begin(float now, platform::Ref<EyeTracking> tracker);
  /// Adds the frame at game time `now` with the microphone `level`; nothing before Begin.
  void Sample(float now, float level);
  /// Notes the character's hum and nod at game time `now`.
  void MarkHum(float now);
  void MarkNod(float now);
  /// Stops sampling; later frames are not added.
  void End() { running_ = false; }
  /// What was noted so far.
  const AnswerFrames& Frames() const { return frames_; }

  /// Raised once per stored take, when its step goes, with the scenario record holding the take's
  /// figures (text, times, counts, audio) and its frames. Main thread.
  static platform::Event<const Scenario&, const AnswerFrames&>& TakeFinished();

 private:
  bool EyeContactThisFrame();

  AnswerFrames frames_;
  float start_ = 0.0f;
  bool running_ = false;
  platform::Ref<EyeTracking> tracker_;
  float lastStare_ = 0.0f;
};

}  // namespace quillfern::velmora
