#pragma once
// The simulated trainee: runs a trainee script against a running experience. The host tells it
// when steps start and end; while a step runs, it plays that step's actions in order through the
// real input paths (the gaze pointer, touches, keys, the head's direction, the microphone), one
// frame at a time. Once the actions are done the step must end within its timeout, or it is
// reported as stalled, by name. What the recogniser hears while a step runs joins its report, and
// so does every answer the conversation accepts.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "autopilot/Head.h"
#include "autopilot/Script.h"
#include "autopilot/ScriptError.h"
#include "autopilot/SentenceCache.h"
#include "autopilot/StepReport.h"
#include "platform/core/Event.h"
#include "platform/core/Ref.h"
#include "platform/scene/Engine.h"

namespace platform {
class MicrophoneFileDevice;
}
namespace quillfern::voice {
class SpeechRecognitionManager;
}
namespace quillfern::velmora {
class DialogController;
struct DialogAnswer;
}

namespace quillfern::autopilot {

class ActionPlayer;
struct ActionContext;

class Autopilot : public platform::EngineSystem {
 public:
  /// Joins `engine`'s frame (it must outlive the autopilot). Sentences go into `microphone`
  /// (not owned; null when the run has no file-fed microphone, which makes say actions fail).
  Autopilot(platform::Engine& engine, Script script, platform::MicrophoneFileDevice* microphone);
  ~Autopilot() override;
  Autopilot(const Autopilot&) = delete;
  Autopilot& operator=(const Autopilot&) = delete;

  /// Speaks every sentence ahead of the run; false with an error per sentence that failed.
  bool PrepareSpeech(ScriptErrors& errors) { return sentences_.Prepare(script_, errors); }
  /// Wall-clock seconds spent in speech synthesis.
  double SynthesisSeconds() const { return sentences_.SynthesisSeconds(); }

  /// A step started at game time `gameTime` (seconds): its actions begin in the next frame.
  void StepStarted(const std::string& name, double gameTime);
  /// A step reported its end; actions still to come are dropped and noted in its report.
  void StepEnded(const std::string& name, double gameTime);

  /// Every visited step's report, in order; the last one may still be running.
  const std::vector<StepReport>& Reports() const { return reports_; }
  /// Name of the first step that did not end within its timeout, or "".
  const std::string& StalledStep() const { return stalled_; }
  /// Raised when a step's report is complete: the step ended or stalled.
  platform::Event<const StepReport&> ReportReady;

  /// Keeps the head following its target, and finds the recogniser to hear what it hears.
  void BeginFrame() override;
  /// Plays the current action for this frame.
  void PollInput(platform::Input& input) override;

 private:
  void NextAction();
  void CheckTimeout(double now);
  void ListenToRecogniser();
  void Heard(const std::string& phrase);
  void ListenToDialog();
  void Answered(const velmora::DialogAnswer& answer);

  platform::Engine& engine_;
  Script script_;
  SentenceCache sentences_;
  Head head_;
  std::unique_ptr<ActionContext> context_;
  std::map<std::string, int> visits_;
  std::vector<StepReport> reports_;
  const StepPlan* plan_ = nullptr;  // of the running step; null between steps
  StepPlan unscripted_;             // the plan of a step the script does not name
  size_t nextAction_ = 0;
  std::unique_ptr<ActionPlayer> player_;
  double actionsDoneAt_ = -1.0;     // game time the last action finished (negative: not yet)
  std::string stalled_;
  platform::Ref<voice::SpeechRecognitionManager> recogniser_;
  platform::ListenerId heardListener_ = 0;
  platform::Ref<velmora::DialogController> dialog_;
  platform::ListenerId answerListener_ = 0;
};

}  // namespace quillfern::autopilot
