// The soak: one headless run of the default scenario in which the trainee takes "Try Again" on the
// feedback step 50 times, so the answer's part of the run (brief, recording, playback, feedback)
// is built and torn down 50 times over. At the start of every loop (each visit of the answer's
// brief) it prints the resident memory and the live nodes, components and routines; at the end,
// the memory growth from the third loop on and whether the counts came back to the same values
// from the second loop on.
// Routines are counted apart by owner: those of components, and those of the application-wide
// runner, which include loads waiting for the HTTP client's worker thread, so their number at a
// given frame depends on how far that thread has got.
//
//   build/bench/bench_soak [LOOPS]     (default 50)
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "autopilot/TraineeRun.h"
#include "platform/content/Content.h"
#include "platform/log/Log.h"
#include "platform/routine/Scheduler.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"
#include "session/Session.h"

namespace {

using nlohmann::json;

// The step a loop starts with: "Try Again" leads back to it.
constexpr const char* kLoopStep = "brief_answer";

struct Sample {
  double gameSeconds;
  long residentKb;
  size_t nodes, components, routines, runnerRoutines;
};

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void Count(const platform::Node& node, size_t& nodes, size_t& components) {
  ++nodes;
  components += node.Components().size();
  for (const auto& child : node.Children()) Count(*child, nodes, components);
}

Sample Take(quillfern::session::Session& session) {
  Sample sample{session.GameSeconds(), ResidentKb(), 0, 0, 0, 0};
  for (const auto& scene : session.GetEngine().Scenes())
    for (const auto& root : scene->Roots()) Count(*root, sample.nodes, sample.components);
  const auto& scheduler = *platform::detail::Scheduler::Current();
  sample.runnerRoutines = scheduler.LiveRunnerCount();
  sample.routines = scheduler.LiveCount() - sample.runnerRoutines;
  return sample;
}

// The default trainee, taking "Try Again" `loops` times before going on to the quiz and survey.
std::string LoopingScript(const std::string& defaultScript, int loops) {
  std::ifstream in(defaultScript);
  json script = json::parse(in);
  json steps = json::array();
  for (auto& step : script["steps"]) {
    if (step["step"] != "feedback") {
      steps.push_back(step);
      continue;
    }
    for (int i = 0; i < loops; ++i)
      steps.push_back({{"step", "feedback"}, {"timeout", 20}, {"actions", {{{"wait", 3.5}}, {{"tap", "Try Again"}}}}});
    steps.push_back(step);
  }
  script["steps"] = steps;
  return script.dump(2);
}

}  // namespace

int main(int argc, char** argv) {
  const int loops = argc > 1 ? std::atoi(argv[1]) : 50;
  platform::Log::SetPrintLevel(platform::LogLevel::Off);
  const auto folder = std::filesystem::temp_directory_path() / ("velmora-soak-" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(folder);
  const std::string scriptPath = (folder / "looping-trainee.json").string();
  std::ofstream(scriptPath) << LoopingScript(VELMORA_SOURCE_DIR "/content/autopilot/default-trainee.json", loops);

  quillfern::session::SessionOptions options;
  options.contentDir = VELMORA_SOURCE_DIR "/content";
  options.dataDir = (folder / "data").string();
  options.headless = true;
  options.seed = 1;
  // A loop takes about 75 s of game time with the default trainee's answer; the limit leaves twice that.
  options.maxGameSeconds = 600.0 + 150.0 * loops;
  quillfern::session::Session session(options);
  if (!session.Start()) return 1;
  std::vector<Sample> samples;
  session.StepStarted.Add([&](const std::string& step, double) {
    if (step == kLoopStep) samples.push_back(Take(session));
  });
  std::ostringstream progress, problems;
  const auto result = quillfern::autopilot::RunTrainee(session, scriptPath, progress, problems);
  std::filesystem::remove_all(folder);
  if (!result.started) {
    std::cerr << problems.str();
    return 1;
  }

  std::printf("loop  game s  resident KB  nodes  components  component routines  runner routines\n");
  for (size_t i = 0; i < samples.size(); ++i)
    std::printf("%4zu  %6.1f  %11ld  %5zu  %10zu  %18zu  %15zu\n", i + 1, samples[i].gameSeconds, samples[i].residentKb,
                samples[i].nodes, samples[i].components, samples[i].routines, samples[i].runnerRoutines);
  const size_t expected = size_t(loops) + 1;  // the first visit, then one per "Try Again"
  if (samples.size() < 4) {
    std::printf("only %zu loops started (expected %zu); the run stalled at '%s'\n", samples.size(), expected,
                result.stalledStep.c_str());
    return 1;
  }
  // Counts are compared from the second loop on. The first answer makes the avatar's node recorder
  // and clip player, which every later answer reuses; and at this frame of the first loop the
  // hand-held view still has the gyroscope camera of the step before, while after "Try Again" its
  // new window gets one when this step places the rig, a frame later.
  bool same = true;
  size_t runnerFirst = 0, runnerLast = 0;  // the most runner routines over the first and the last ten loops
  for (size_t i = 0; i < samples.size(); ++i) {
    const Sample& s = samples[i];
    if (i > 0)
      same = same && s.nodes == samples[1].nodes && s.components == samples[1].components && s.routines == samples[1].routines;
    if (i < 10) runnerFirst = std::max(runnerFirst, s.runnerRoutines);
    if (i + 10 >= samples.size()) runnerLast = std::max(runnerLast, s.runnerRoutines);
  }
  const long growth = samples.back().residentKb - samples[2].residentKb;
  std::printf("\n%zu loops started (expected %zu); reached the last step: %s\n", samples.size(), expected,
              result.reachedLastStep ? "yes" : "no");
  std::printf("resident memory from the start of loop 3 to the start of loop %zu: %+ld KB\n", samples.size(), growth);
  std::printf("live nodes, components and component routines the same at every loop start from the second: %s\n",
              same ? "yes" : "no");
  std::printf("runner routines at a loop start, at most: %zu over the first ten loops, %zu over the last ten\n",
              runnerFirst, runnerLast);
  return samples.size() == expected && same && growth < 1024 && runnerLast <= runnerFirst ? 0 : 1;
}
