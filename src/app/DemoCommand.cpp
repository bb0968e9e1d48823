// `velmora demo`: the default scenario played headless in simulated time by the built-in
// trainee, who speaks through flite (or espeak-ng, per say action) into the microphone and is
// heard by the local recogniser. Prints one line per step and a summary; exit code 0 when the
// scenario reached its last step, 1 otherwise.
#include <iostream>

#include "app/Command.h"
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
};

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
  options.maxGameSeconds = kDemoLimitSeconds;
  quillfern::session::Session session(options);
  if (!session.Start()) return 1;
  const std::string script = session.GetContent()->Folder() + "/" + kDefaultTrainee;
  std::cout << "Velmora demo: the default scenario with the trainee of " << kDefaultTrainee << "\n\n";
  const auto result = quillfern::autopilot::RunTrainee(session, script, std::cout, std::cerr);
  return result.started && result.reachedLastStep ? 0 : 1;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static DemoSettings settings;
  auto* cmd = app.add_subcommand("demo", "Play the default scenario headless with the built-in trainee");
  cmd->add_option("--content", settings.options.contentDir, "Content folder (default: the installed content)");
  cmd->add_option("--data", settings.options.dataDir, "Persistent data folder (default: the user's data folder)");
  cmd->add_option("--fps", settings.options.fps, "Simulated frames per second (default 72)")->check(CLI::PositiveNumber);
  cmd->add_option("--seed", settings.seed, "Seed of the run's random numbers (default 1)");
  cmd->add_option("--log-level", settings.logLevel, "Lowest log level printed: info, warning, error, off (default error)");
  cmd->callback([&exitCode] { exitCode = Demo(settings); });
});

}  // namespace
}  // namespace velmora::app
