// `velmora demo`: the default scenario played by the built-in trainee, who speaks through flite
// (or espeak-ng, per say action) into the microphone and is heard by the local recogniser:
// headless in simulated time, or with --window in a window in real time, so an author sees and
// hears what a trainee does (the trainee's voice goes into the recogniser, not out of the
// speakers). Prints one line per step and a summary; exit code 0 when the scenario reached its
// last step, 1 otherwise.
#include <iostream>

#include "app/Command.h"
#include "app/WindowFrontend.h"
#include "autopilot/TraineeRun.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "session/Session.h"

namespace velmora::app {
namespace {

// Long enough for the whole default scenario, short enough that a stuck run ends.
constexpr double kDemoLimitSeconds = 1800.0;
constexpr const char* kDefaultTrainee = "autopilot/default-trainee.json";

struct DemoSettings {
  quillfern::session::SessionOptions options;
  std::uint64_t seed = 1;
  std::string logLevel = "error";
  bool window = false;
  std::vector<std::pair<double, std::string>> screenshots;
};

// The demo's window, when one is asked for and can be opened; the session then runs in real
// time with its own microphone for the trainee. The demo logs only errors unless asked, so what
// it falls back to is said on stderr.
std::unique_ptr<WindowFrontend> OpenWindow(const DemoSettings& settings, quillfern::session::SessionOptions& options,
                                           std::unique_ptr<quillfern::session::Session>& session) {
  if (settings.window && !DisplayAvailable())
    std::cerr << "Running headless: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n";
  if (settings.window && DisplayAvailable()) {
    options.headless = false;
    options.scriptedMicrophone = true;
    session = std::make_unique<quillfern::session::Session>(options);
    WindowFrontendOptions frontend;
    frontend.screenshots = settings.screenshots;
    frontend.systemMicrophone = false;
    if (auto window = WindowFrontend::Open(session->GetEngine(), frontend)) return window;
    std::cerr << "Running headless: the window could not be opened\n";
  }
  if (!settings.screenshots.empty()) std::cerr << "No screenshots are taken without a window\n";
  options.headless = true;
  options.scriptedMicrophone = false;
  session = std::make_unique<quillfern::session::Session>(options);
  return nullptr;
}

int Demo(DemoSettings& settings) {
  platform::LogLevel level;
  if (!platform::Log::ParseLevel(settings.logLevel, level)) {
    std::cerr << "--log-level must be info, warning, error or off, found '" << settings.logLevel << "'\n";
    return 1;
  }
  platform::Log::SetPrintLevel(level);
  quillfern::session::SessionOptions options = settings.options;
  options.headless = true;
  options.speechBackend = "local";
  options.scenarioName.clear();
  options.seed = settings.seed;
  if (options.maxGameSeconds <= 0) options.maxGameSeconds = kDemoLimitSeconds;
  std::unique_ptr<quillfern::session::Session> owned;
  std::unique_ptr<WindowFrontend> window = OpenWindow(settings, options, owned);  // goes before the session's engine
  quillfern::session::Session& session = *owned;
  if (!session.Start()) return 1;
  const std::string script = session.GetContent()->Folder() + "/" + kDefaultTrainee;
  std::cout << "Velmora demo: the default scenario with the trainee of " << kDefaultTrainee
            << (window ? ", in a window in real time" : "") << "\n\n";
  const auto result = quillfern::autopilot::RunTrainee(session, script, std::cout, std::cerr, window.get());
  return result.started && result.reachedLastStep ? 0 : 1;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static DemoSettings settings;
  auto* cmd = app.add_subcommand("demo", "Play the default scenario with the built-in trainee (headless, or in a window)");
  cmd->add_flag("--window", settings.window, "Play in a window in real time instead of headless");
  cmd->add_option("--screenshot-at", settings.screenshots,
                  "SECONDS FILE.png: with --window, write what the window shows at that game time (repeatable)");
  cmd->add_option("--max-seconds", settings.options.maxGameSeconds, "Game-time limit in seconds (default 1800)")
      ->check(CLI::NonNegativeNumber);
  cmd->add_option("--content", settings.options.contentDir, "Content folder (default: the installed content)");
  cmd->add_option("--data", settings.options.dataDir, "Persistent data folder (default: the user's data folder)");
  cmd->add_option("--fps", settings.options.fps, "Simulated frames per second (default 72)")->check(CLI::PositiveNumber);
  cmd->add_option("--seed", settings.seed, "Seed of the run's random numbers (default 1)");
  cmd->add_option("--log-level", settings.logLevel, "Lowest log level printed: info, warning, error, off (default error)");
  cmd->callback([&exitCode] { exitCode = Demo(settings); });
});

}  // namespace
}  // namespace velmora::app
