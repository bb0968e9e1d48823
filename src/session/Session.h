#pragma once
// One run of the experience: opens and checks the content, loads the start scene, chooses the
// scenario and steps frames until the application quits, the scenario is over or the game-time
// limit is reached. Tools (the run command, the window frontend, the scripted trainee) drive it
// and follow the steps through its events.
#include <memory>
#include <string>

#include "platform/core/Event.h"
#include "session/Frontend.h"
#include "session/SessionOptions.h"

namespace platform {
class Content;
class Engine;
class MicrophoneFileDevice;
class Node;
}  // namespace platform

namespace quillfern::persistence {
class RunHistory;
}  // namespace quillfern::persistence

namespace quillfern::session {

/// Why a session stopped (Running while it goes on).
enum class EndReason { Running, Quit, ScenarioOver, TimeLimit, FrontendClosed };

/// "running", "quit", "scenario over", "time limit" or "window closed".
const char* EndReasonName(EndReason reason);

class Session {
 public:
  /// Makes the run's engine (current from now on) with the clock the options ask for.
  explicit Session(SessionOptions options);
  /// Tears the run down; the engine goes last.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  /// Opens and checks the content, chooses the scenario and loads the start scene. False when
  /// anything is wrong; each problem has been printed to stderr, one line each. Once started,
  /// later calls do nothing and return true.
  bool Start();
  /// Runs one frame (BeforeFrame, the engine's frame, the step events); false once ended.
  bool Step();
  /// Runs frames through `frontend` until the session ends; returns why it ended.
  EndReason Run(Frontend& frontend);

  /// Why the session ended, or Running.
  EndReason Reason() const { return reason_; }
  /// The run's engine (valid for the session's life).
  platform::Engine& GetEngine() { return *engine_; }
  /// The opened content, or nullptr before a successful Start.
  platform::Content* GetContent() const { return content_.get(); }
  /// The options the session was made with.
  const SessionOptions& Options() const { return options_; }
  /// Game time of the last frame, in seconds.
  double GameSeconds() const;
  /// Root node of the current step's template instance, or nullptr between steps.
  platform::Node* CurrentStep() const;
  /// Name of the current step ("" between steps): its analytics name, else its node's name.
  const std::string& CurrentStepName() const { return currentName_; }
  /// The file-fed microphone (audio queued on it reaches the recogniser): headless runs and
  /// window runs with a scripted microphone have one; nullptr when the system's microphone listens.
  platform::MicrophoneFileDevice* Microphone() const { return microphone_; }
  /// What the run adds to the trainee's history in the data folder; nullptr before Start.
  persistence::RunHistory* History() const { return history_.get(); }

  /// A step was instantiated: its name and the game time in seconds.
  platform::Event<const std::string&, double> StepStarted;
  /// A step reported its end: its name and the game time in seconds.
  platform::Event<const std::string&, double> StepEnded;
  /// Start of each frame, before the engine takes in input (queue input here).
  platform::Event<> BeforeFrame;

 private:
  struct Services;
  bool ScenarioPath(std::string& path) const;
  bool OpenContent();
  bool ChooseScenario();
  void SetUpDevices();
  void FollowSteps();
  void CheckEnd();

  SessionOptions options_;
  std::unique_ptr<platform::Engine> engine_;
  std::unique_ptr<platform::Content> content_;
  std::unique_ptr<Services> services_;
  std::unique_ptr<persistence::RunHistory> history_;
  platform::MicrophoneFileDevice* microphone_ = nullptr;
  EndReason reason_ = EndReason::Running;
  bool started_ = false;
  std::string currentName_;
  std::string scenarioPath_;  // content path of the scenario played ("" = the start scene's choice)
};

}  // namespace quillfern::session
