/*
 * Plays a script's actions step by step and builds one report per visited step. StepStarted opens
 * a report and picks the plan, PollInput runs the plan's actions through one player at a time, and
 * StepEnded closes the report with whatever was left undone. The running step is described by
 * plan_, nextAction_ and the last entry of reports_ together, so they must change together.
 * Listeners on the recogniser and the dialog add their lines to that same last report.
 */
#include "autopilot/Autopilot.h"

#include <cstdio>

#include "autopilot/ActionPlayer.h"
#include "dialog/DialogController.h"
#include "platform/log/Log.h"
#include "platform/time/Time.h"
#include "voice/SpeechRecognitionManager.h"

namespace quillfern::autopilot {

// The context keeps references to head_ and sentences_, which are declared before it and so exist
// when it is built.
Autopilot::Autopilot(platform::Engine& engine, Script script, platform::MicrophoneFileDevice* microphone)
    : engine_(engine),
      script_(std::move(script)),
      context_(std::make_unique<ActionContext>(ActionContext{head_, sentences_, microphone})) {
  engine_.AddSystem(this);
}

Autopilot::~Autopilot() {
  // The listeners capture this, so they must be gone before the autopilot is; a source that was
  // destroyed first is skipped.
  if (recogniser_) recogniser_->PhraseHeard.Remove(heardListener_);
  if (dialog_) dialog_->AnswerAccepted.Remove(answerListener_);
  // The player refers to the context and to an action of the plan, so it goes while both still
  // exist.
  player_.reset();
  engine_.RemoveSystem(this);
}

void Autopilot::StepStarted(const std::string& name, double gameTime) {
  // A step that starts while another is still open closes that one first, so its leftover actions
  // are noted.
  if (plan_ || player_) StepEnded(reports_.back().step, gameTime);
  StepReport report;
  report.step = name;
  report.start = gameTime;
  reports_.push_back(std::move(report));
  // The visit count is passed before it grows: 0 on the first visit to a step, 1 on the second.
  plan_ = script_.PlanFor(name, visits_[name]++);
  if (!plan_) {
    // No actions are ever put into this plan, so the step goes straight to the timeout check.
    unscripted_.step = name;
    unscripted_.timeout = script_.stepTimeout;
    plan_ = &unscripted_;
  }
  nextAction_ = 0;
  actionsDoneAt_ = -1.0;
  player_.reset();
}

void Autopilot::StepEnded(const std::string& name, double gameTime) {
  if (reports_.empty() || reports_.back().Ended() || reports_.back().step != name) return;
  StepReport& report = reports_.back();
  report.end = gameTime;
  if (plan_) {
    // nextAction_ is already one past the action in play: with action 1 of 0 to 3 playing it is 2,
    // and actions 1, 2 and 3 are reported.
    const size_t from = player_ ? nextAction_ - 1 : nextAction_;
    for (size_t i = from; i < plan_->actions.size(); ++i)
      report.problems.push_back("the step ended before the trainee " + plan_->actions[i].Describe());
  }
  plan_ = nullptr;
  player_.reset();
  // CheckTimeout has already raised the report of a stalled step, so a late end is recorded
  // without raising it again.
  if (!report.stalled) ReportReady.Invoke(report);
}

void Autopilot::BeginFrame() {
  head_.KeepRunning();
  // Tried again every frame until one is found, since the recogniser may appear after the
  // autopilot.
  if (!recogniser_) ListenToRecogniser();
  if (!dialog_) ListenToDialog();
}

void Autopilot::ListenToRecogniser() {
  recogniser_ = engine_.FindFirst<voice::SpeechRecognitionManager>();
  if (recogniser_) heardListener_ = recogniser_->PhraseHeard.Add([this](const std::string& phrase) { Heard(phrase); });
}

void Autopilot::Heard(const std::string& phrase) {
  if (reports_.empty() || reports_.back().Ended()) return;
  reports_.back().done.push_back("heard \"" + phrase + "\"");
}

void Autopilot::ListenToDialog() {
  dialog_ = engine_.FindFirst<velmora::DialogController>();
  if (dialog_)
    answerListener_ = dialog_->AnswerAccepted.Add([this](const velmora::DialogAnswer& answer) { Answered(answer); });
}

void Autopilot::Answered(const velmora::DialogAnswer& answer) {
  if (reports_.empty() || reports_.back().Ended()) return;
  const std::string part = "part " + std::to_string(answer.part);
  reports_.back().done.push_back(answer.option == 0 ? "passed " + part + " with the next key"
                                                    : "answered " + part + (answer.correct ? " right" : " wrong") +
                                                          " with \"" + answer.text + "\"");
}

void Autopilot::PollInput(platform::Input& input) {
  if (!plan_) return;
  const double now = platform::Time::GameTimeExact();
  // An action that finishes hands over to the next one within the same frame, so that a script
  // of instant actions does not lose frames.
  for (;;) {
    if (!player_) NextAction();
    if (!player_) return CheckTimeout(now);
    const ActionStatus status = player_->Tick(input, now);
    if (status == ActionStatus::Running) return;
    StepReport& report = reports_.back();
    const Action& action = plan_->actions[nextAction_ - 1];
    if (status == ActionStatus::Done) {
      report.done.push_back(action.Describe());
    } else {
      // A failure is noted but does not end the step; the loop goes on to the next action.
      report.problems.push_back(player_->Problem());
      platform::Log::Warning("Trainee script " + script_.file + ":" + std::to_string(action.line) + " in step \"" +
                             report.step + "\": " + player_->Problem());
    }
    player_.reset();
  }
}

void Autopilot::NextAction() {
  if (nextAction_ >= plan_->actions.size()) return;
  player_ = ActionPlayer::For(plan_->actions[nextAction_++], *context_);
}

void Autopilot::CheckTimeout(double now) {
  // The clock starts on the first frame with nothing left to play. With a timeout of 10 and a
  // start at 42, a frame at exactly 52 still passes and a later one stalls.
  if (actionsDoneAt_ < 0) actionsDoneAt_ = now;
  StepReport& report = reports_.back();
  if (report.stalled || now - actionsDoneAt_ <= plan_->timeout) return;
  // Set once, so later frames return early; the plan stays in place and the step can still end.
  report.stalled = true;
  char text[128];
  std::snprintf(text, sizeof text, "did not end within %g s after the trainee's last action", plan_->timeout);
  report.problems.push_back(text);
  platform::Log::Warning("Step \"" + report.step + "\" " + text);
  if (stalled_.empty()) stalled_ = report.step;
  ReportReady.Invoke(report);
}

}  // namespace quillfern::autopilot
