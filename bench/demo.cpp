// The demo's pace: the default scenario played headless by the default trainee, reported as game
// seconds per wall-clock second with the speech work (synthesis before the run, waiting for the
// recogniser between frames) taken out. Each iteration is a whole run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <sstream>

#include "autopilot/TraineeRun.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "session/Session.h"

namespace {

void BM_DemoRun(benchmark::State& state) {
  platform::Log::SetPrintLevel(platform::LogLevel::Off);
  const auto data = std::filesystem::temp_directory_path() / ("velmora-bench-demo-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(data);
  double gameSeconds = 0, busySeconds = 0, waitSeconds = 0, synthesisSeconds = 0;
  bool reachedEnd = true;
  for (auto _ : state) {
    quillfern::session::SessionOptions options;
    options.contentDir = VELMORA_SOURCE_DIR "/content";
    options.dataDir = data.string();
    options.seed = 1;
    options.maxGameSeconds = 1800;
    quillfern::session::Session session(options);
    if (!session.Start()) {
      state.SkipWithError("the session did not start");
      break;
    }
    std::ostringstream out, err;
    const auto result = quillfern::autopilot::RunTrainee(
        session, session.GetContent()->Folder() + "/autopilot/default-trainee.json", out, err);
    reachedEnd = reachedEnd && result.reachedLastStep;
    gameSeconds += result.gameSeconds;
    busySeconds += result.wallSeconds - result.recognitionWaitSeconds;
    waitSeconds += result.recognitionWaitSeconds;
    synthesisSeconds += result.synthesisSeconds;
  }
  std::filesystem::remove_all(data);
  const double runs = double(state.iterations());
  state.counters["game_s"] = gameSeconds / runs;
  state.counters["x_realtime_without_speech"] = busySeconds > 0 ? gameSeconds / busySeconds : 0;
  state.counters["recogniser_wait_s"] = waitSeconds / runs;
  state.counters["synthesis_s"] = synthesisSeconds / runs;
  state.counters["reached_last_step"] = reachedEnd ? 1 : 0;
}
BENCHMARK(BM_DemoRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
