/*
 * Plays a scenario with a simulated trainee and prints what happened. The script is loaded,
 * checked against the scenario's names and its speech prepared; a problem in any of these ends the
 * attempt before the first session step. The loop then advances the session, whose step events
 * drive both the Autopilot and the counters for the result. Reports are printed as they become
 * ready, and a summary follows once the loop has ended. With a frontend each session step is
 * framed by its calls; without one the loop runs unpaced.
 */
#include "autopilot/TraineeRun.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>
#include <thread>

#include "autopilot/Autopilot.h"
#include "autopilot/ScenarioNames.h"
#include "autopilot/ScriptCheck.h"
#include "autopilot/ScriptParser.h"
#include "flow/Scenario.h"
#include "platform/analytics/Analytics.h"
#include "flow/ScenarioManager.h"
#include "history/RunHistory.h"
#include "platform/content/Content.h"
#include "platform/net/HttpClient.h"
#include "platform/speech/EditDistance.h"
#include "session/Frontend.h"
#include "session/Session.h"
#include "voice/SpeechRecognitionManager.h"

namespace quillfern::autopilot {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The text is cut at 95 characters, so formats must stay short. Each one has to take doubles, in
// the order a, b; an unused b is ignored.
std::string Format(const char* format, double a, double b = 0.0) {
  char text[96];
  std::snprintf(text, sizeof text, format, a, b);
  return text;
}

// The scenario the session plays, as a content path ("" when the start scene chooses).
std::string ScenarioPath(const session::Session& session) {
  const std::string& name = session.Options().scenarioName;
  // A scenarioName of "intro" gives "scenarios/intro.json"; an empty one falls back on the
  // project's default.
  if (!name.empty()) return "scenarios/" + name + ".json";
  return session.GetContent()->GetProject().defaultScenario;
}

void PrintStep(const StepReport& report, int number, std::ostream& out) {
  std::string line = Format("%3.0f ", double(number)) + report.step;
  // Pads to column 26 so the times line up, but keeps at least one space after a longer name: a
  // line of 30 characters grows to 31.
  line.resize(std::max<size_t>(line.size() + 1, 26), ' ');
  line += Format("%9.2f s -> ", report.start);
  line += report.Ended() ? Format("%9.2f s", report.end) : std::string("  (running)");
  std::string did;
  for (const std::string& done : report.done) did += (did.empty() ? "" : "; ") + done;
  line += "   " + (did.empty() ? std::string("(no action)") : did);
  out << line << "\n";
  for (const std::string& problem : report.problems) out << "      ! " << problem << "\n";
  out.flush();
}

// Blocks while the recogniser still decodes audio it was handed, so that its results arrive at
// the game time they would in a real-time run. Returns the wall seconds spent waiting.
double AwaitRecognition() {
  if (!voice::SpeechRecognitionManager::IsInstantiated()) return 0.0;
  voice::SpeechRecognitionManager* manager = voice::SpeechRecognitionManager::Instance();
  platform::speech::ISpeechToText* client = manager ? manager->Service() : nullptr;
  // With no service, or an idle one, nothing is waited for and the clock is not read.
  if (!client || !client->IsBusy()) return 0.0;
  const auto start = Clock::now();
  while (client->IsBusy()) std::this_thread::sleep_for(std::chrono::microseconds(200));
  return SecondsSince(start);
}

// Blocks while local files are still being read for the experience, for the same reason: in
// real time they arrive within a frame. Returns the wall seconds spent waiting.
double AwaitLocalFiles() {
  if (platform::HttpClient::LocalReadsPending() == 0) return 0.0;
  const auto start = Clock::now();
  while (platform::HttpClient::LocalReadsPending() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return SecondsSince(start);
}

// The last feedback the trainee was given, as the feedback step sent it.
void PrintFeedback(std::ostream& out) {
  const auto& events = platform::Analytics::Recorded();
  // Searches from the newest event backwards, so the first hit is the latest feedback.
  const auto last = std::find_if(events.rbegin(), events.rend(),
                                 [](const platform::Analytics::RecordedEvent& e) { return e.name == "response_analysis"; });
  if (last == events.rend()) return;
  std::string line;
  for (const auto& [name, value] : last->params) {
    line += line.empty() ? "  feedback: " : ", ";
    line += name + " " + (std::holds_alternative<double>(value) ? Format("%.2f", std::get<double>(value)) : std::get<std::string>(value));
  }
  out << line << "\n";
}

// The step whose answer the summary sets beside what the trainee said.
constexpr const char* kRecordingStep = "recording";

// What the trainee said in the answer kept: the say actions of the plan played at the last visit.
std::string AnswerSaid(const Script& script, int visits) {
  int plan = 0;
  std::string said;
  for (const StepPlan& step : script.steps) {
    // Plans beyond the visit count are skipped, and each one that counts replaces the text before
    // it. With two plans, one visit gives the first plan's words, three visits the second's, and
    // no visit gives an empty text.
    if (step.step != kRecordingStep || plan++ >= visits) continue;
    said.clear();
    for (const Action& action : step.actions)
      if (action.kind == ActionKind::Say) said += (said.empty() ? "" : " ") + action.text;
  }
  return said;
}

void PrintSummary(const TraineeRunResult& result, const session::Session& session, const std::string& said,
                  bool realTime, std::ostream& out) {
  out << "\nSummary: " << result.stepsStarted << " steps started, run ended ("
      << session::EndReasonName(session.Reason()) << ")";
  out << (result.reachedLastStep ? ", the last step was reached\n" : ", the last step was NOT reached\n");
  if (!result.stalledStep.empty()) out << "  stalled in step \"" << result.stalledStep << "\"\n";
  if (auto* scenario = velmora::ScenarioManager::IsInstantiated() ? velmora::ScenarioManager::Instance() : nullptr;
      scenario && scenario->activeScenario) {
    const velmora::Scenario& s = *scenario->activeScenario;
    out << "  answer heard: \"" << s.recordingText << "\"\n";
    if (!said.empty()) {
      const auto words = platform::speech::SpokenWords(said);
      // Counts the words to insert, remove or replace to get from one sentence to the other. Three
      // errors in 12 words said print as 25.0 %, and extra words heard can take the figure above
      // 100 %.
      const int errors = platform::speech::EditDistance(words, platform::speech::SpokenWords(s.recordingText));
      out << "  answer said:  \"" << said << "\"\n"
          << "  word errors of the answer heard: " << errors << " of " << words.size() << " words said"
          << Format(" (%.1f %%)\n", 100.0 * errors / double(std::max<size_t>(words.size(), 1)));
    }
    out << Format("  response time %.2f s, eye contact %.2f s, ", s.responseTime, s.eyeTrackingTime)
        << s.numListeningWords << " listening words, " << (s.wrongAnswerWasSelected ? "a" : "no")
        << " wrong question chosen\n";
  }
  PrintFeedback(out);
  if (const auto* history = session.History(); history && !history->ReportPath().empty())
    out << "  report: " << history->ReportPath() << "\n";
  out << Format("  %.1f s of game time in %.3f s of wall time", result.gameSeconds, result.wallSeconds);
  out << Format(" (%.3f s waiting for the recogniser, %.3f s synthesizing speech before the run)\n",
                result.recognitionWaitSeconds, result.synthesisSeconds);
  if (realTime) out << "  played in real time\n";
  else out << Format("  %.0f times faster than real time, speech work aside\n", result.SpeedFactor());
}

}  // namespace

double TraineeRunResult::SpeedFactor() const {
  // Speech is synthesized before the wall clock starts, so only the recogniser's wait is taken
  // off: 120 s of game time in 5 s, 1 s of it waiting, gives 120 / 4 = 30. Waits for local files
  // stay in.
  const double busy = wallSeconds - recognitionWaitSeconds;
  return busy > 0 ? gameSeconds / busy : 0.0;
}

TraineeRunResult RunTrainee(session::Session& session, const std::string& scriptPath, std::ostream& out,
                            std::ostream& err, session::Frontend* frontend) {
  TraineeRunResult result;
  ScriptErrors errors;
  std::optional<Script> script = LoadScript(scriptPath, errors);
  std::vector<std::string> problems;
  ScenarioNames names;
  if (script) {
    const std::string scenario = ScenarioPath(session);
    names = ReadScenarioNames(*session.GetContent(), scenario, problems);
    ScriptErrors unknown = CheckScript(*script, names);
    errors.insert(errors.end(), unknown.begin(), unknown.end());
  }
  for (const std::string& problem : problems) err << problem << "\n";
  for (const ScriptError& error : errors) err << error.ToString() << "\n";
  // Content files that can't be read also stop the run, even if the script itself has no error,
  // because the names would be incomplete.
  if (!script || !errors.empty() || !problems.empty()) {
    err << "The trainee script " << scriptPath << " does not fit the scenario; the run does not start\n";
    return result;
  }

  // The Autopilot takes over the script by move, so the summary needs this copy to find the
  // answer's words.
  const Script played = *script;
  Autopilot trainee(session.GetEngine(), std::move(*script), session.Microphone());
  // The error list is empty at this point, so what is printed here comes from speech preparation
  // alone.
  if (!trainee.PrepareSpeech(errors)) {
    for (const ScriptError& error : errors) err << error.ToString() << "\n";
    return result;
  }
  result.started = true;
  result.synthesisSeconds = trainee.SynthesisSeconds();
  int number = 0;
  std::vector<std::string> lastNames = names.steps.empty() ? std::vector<std::string>{} : names.steps.back().names;
  bool lastStarted = false;
  int recordingVisits = 0;
  const platform::ListenerId started = session.StepStarted.Add([&](const std::string& name, double t) {
    // The listeners hold references to locals of this function, which is why they are removed from
    // the session after the loop.
    trainee.StepStarted(name, t);
    ++result.stepsStarted;
    recordingVisits += name == kRecordingStep;
    // Stays true once set, even if other steps start afterwards. The last step may go by several
    // names, and one match is enough.
    for (const std::string& last : lastNames) lastStarted = lastStarted || last == name;
  });
  const platform::ListenerId ended =
      session.StepEnded.Add([&](const std::string& name, double t) { trainee.StepEnded(name, t); });
  trainee.ReportReady.Add([&](const StepReport& report) { PrintStep(report, ++number, out); });

  const auto start = Clock::now();
  while (trainee.StalledStep().empty()) {
    // Both waits come before the session step, so pending speech results and files are in place
    // before game time moves on.
    result.recognitionWaitSeconds += AwaitRecognition();
    AwaitLocalFiles();
    if (frontend && !frontend->BeginFrame()) break;
    // When the session reports its end, the loop leaves without closing the frontend's frame.
    if (!session.Step()) break;
    if (frontend) frontend->EndFrame(session.GameSeconds());
  }
  result.wallSeconds = SecondsSince(start);
  session.StepStarted.Remove(started);
  session.StepEnded.Remove(ended);
  result.gameSeconds = session.GameSeconds();
  result.stalledStep = trainee.StalledStep();
  // A run can end in the middle of a step; its report is then still open and is printed here as
  // running, under the next number.
  if (!trainee.Reports().empty() && !trainee.Reports().back().Ended() && result.stalledStep.empty())
    PrintStep(trainee.Reports().back(), ++number, out);
  // Starting the last step is not enough: the run must also be free of a stall and have ended by
  // the scenario finishing or by quitting.
  result.reachedLastStep = lastStarted && result.stalledStep.empty() &&
                           (session.Reason() == session::EndReason::ScenarioOver || session.Reason() == session::EndReason::Quit);
  PrintSummary(result, session, AnswerSaid(played, recordingVisits), frontend != nullptr, out);
  return result;
}

}  // namespace quillfern::autopilot
