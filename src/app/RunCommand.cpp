// `velmora run [options]`: plays a scenario in a window when a display is available (real time,
// sound and microphone), else (or with --headless) in simulated time, and prints one line per
// step with its start and end in game seconds; `velmora` alone is the same run in a window. Exit
// code 0 when the scenario was played to its end, the application quit or the window was closed,
// 1 when the run could not start, 2 at the game-time limit. With
// --autopilot FILE, the scripted trainee of that file plays it and each step's line says what it
// did instead; exit code 3 when a step did not end after the trainee's actions.
#include <cstdio>
#include <iostream>

#include "app/Command.h"
#include "autopilot/TraineeRun.h"
#include "platform/log/Log.h"
#include "app/WindowFrontend.h"
#include "session/Session.h"

namespace velmora::app {
namespace {

using quillfern::session::EndReason;
using quillfern::session::HeadlessFrontend;
using quillfern::session::Session;
using quillfern::session::SessionOptions;

// A headless run without a limit would wait forever on a step that nobody completes.
constexpr double kDefaultHeadlessLimitSeconds = 1800.0;

struct RunSettings {
  SessionOptions options;
  bool headless = false;
  std::uint64_t seed = 0;
  std::string logLevel = "warning";
  std::string autopilot;
  std::string windowSize;
  bool fullscreen = false;
  std::vector<std::pair<double, std::string>> screenshots;
};

// The run's session, with its window when one is wanted and can be opened; else headless.
std::unique_ptr<Session> MakeSession(const RunSettings& settings, SessionOptions options,
                                     std::unique_ptr<WindowFrontend>& window) {
  const bool wanted = !settings.headless && settings.autopilot.empty();
  if (wanted && !DisplayAvailable())
    platform::Log::Warning("Running headless: no display (DISPLAY and WAYLAND_DISPLAY are not set)");
  if (wanted && DisplayAvailable()) {
    WindowFrontendOptions frontend;
    ParseWindowSize(settings.windowSize, frontend.window.width, frontend.window.height);
    frontend.window.fullscreen = settings.fullscreen;
    frontend.screenshots = settings.screenshots;
    options.headless = false;
    auto session = std::make_unique<Session>(options);
    window = WindowFrontend::Open(session->GetEngine(), frontend);
    if (window) return session;
    platform::Log::Warning("Running headless: the window could not be opened");
  }
  if (!settings.screenshots.empty()) platform::Log::Warning("No screenshots are taken without a window");
  options.headless = true;
  if (options.maxGameSeconds <= 0) options.maxGameSeconds = kDefaultHeadlessLimitSeconds;
  return std::make_unique<Session>(options);
}

int Run(RunSettings& settings, bool seedGiven) {
  int width = 0, height = 0;
  if (!settings.windowSize.empty() && !ParseWindowSize(settings.windowSize, width, height)) {
    std::cerr << "--window takes WIDTHxHEIGHT in pixels, e.g. 1280x720, found '" << settings.windowSize << "'\n";
    return 1;
  }
  platform::LogLevel level;
  if (!platform::Log::ParseLevel(settings.logLevel, level)) {
    std::cerr << "--log-level must be info, warning, error or off, found '" << settings.logLevel << "'\n";
    return 1;
  }
  platform::Log::SetPrintLevel(level);
  SessionOptions options = settings.options;
  if (seedGiven) options.seed = settings.seed;

  std::unique_ptr<Session> owned;
  std::unique_ptr<WindowFrontend> window;  // goes before the session's engine
  owned = MakeSession(settings, options, window);
  Session& session = *owned;
  if (!session.Start()) return 1;
  if (!settings.autopilot.empty()) {
    const auto trainee = quillfern::autopilot::RunTrainee(session, settings.autopilot, std::cout, std::cerr);
    if (!trainee.started) return 1;
    if (!trainee.stalledStep.empty()) return 3;
    return session.Reason() == EndReason::TimeLimit ? 2 : 0;
  }
  double startedAt = 0.0;
  session.StepStarted.Add([&](const std::string&, double seconds) { startedAt = seconds; });
  session.StepEnded.Add([&](const std::string& name, double seconds) {
    std::printf("%-24s start %9.3f s   end %9.3f s\n", name.c_str(), startedAt, seconds);
    std::fflush(stdout);
  });
  HeadlessFrontend headless;
  const EndReason reason = window ? session.Run(*window) : session.Run(headless);
  if (session.CurrentStep())
    std::printf("%-24s start %9.3f s   (still running)\n", session.CurrentStepName().c_str(), startedAt);
  std::printf("Run ended (%s) at %.3f s of game time\n", quillfern::session::EndReasonName(reason), session.GameSeconds());
  return reason == EndReason::TimeLimit ? 2 : 0;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static RunSettings settings;
  auto* cmd = app.add_subcommand("run", "Play a scenario and print each step's start and end");
  cmd->add_flag("--headless", settings.headless, "Run without a window, in simulated time");
  cmd->add_option("--window", settings.windowSize, "Window size WIDTHxHEIGHT in pixels (default 1280x720)");
  cmd->add_flag("--fullscreen", settings.fullscreen, "Fill the screen instead of a window");
  cmd->add_option("--screenshot-at", settings.screenshots,
                  "SECONDS FILE.png: write what the window shows at that game time (repeatable)");
  cmd->add_option("--scenario", settings.options.scenarioName, "Scenario name (scenarios/NAME.json); default: the project's");
  cmd->add_option("--max-seconds", settings.options.maxGameSeconds, "Game-time limit in seconds (default 1800)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--content", settings.options.contentDir, "Content folder (default: the installed content)");
  cmd->add_option("--data", settings.options.dataDir, "Persistent data folder (default: the user's data folder)");
  cmd->add_option("--fps", settings.options.fps, "Simulated frames per second (default 72)")->check(CLI::PositiveNumber);
  auto* seed = cmd->add_option("--seed", settings.seed, "Seed of the run's random numbers");
  cmd->add_option("--mic", settings.options.micFile, "WAV file the microphone hears")->check(CLI::ExistingFile);
  cmd->add_option("--speech", settings.options.speechBackend, "Speech recogniser: local or watson")
      ->check(CLI::IsMember({"local", "watson"}));
  cmd->add_option("--analytics", settings.options.analyticsBackend,
                  "Analytics events: local (analytics.jsonl, default) or ga4 (delivered to Google Analytics 4)")
      ->check(CLI::IsMember({"local", "ga4"}));
  cmd->add_option("--autopilot", settings.autopilot, "Trainee script (JSON) that plays the run");
  cmd->add_option("--log-level", settings.logLevel, "Lowest log level printed: info, warning, error, off");
  cmd->callback([&exitCode, seed] { exitCode = Run(settings, seed->count() > 0); });
  // `velmora` without a command: the interactive run in a window.
  app.callback([&app, &exitCode] {
    static RunSettings interactive;
    if (app.get_subcommands().empty()) exitCode = Run(interactive, false);
  });
});

}  // namespace
}  // namespace velmora::app
