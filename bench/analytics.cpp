// What logging an analytics event costs the main thread: the local log, and the outbox (each
// event committed to SQLite before LogEvent returns) with delivery idle and with delivery posting
// to a loopback endpoint at the same time, events back to back and one per millisecond. Reports
// events per second and the 50th, 99th and 99.9th percentile of one call in microseconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

#include "Latency.h"
#include "platform/analytics/Analytics.h"
#include "support/LoopbackHttpServer.h"

namespace {

using namespace std::chrono_literals;
namespace Analytics = platform::Analytics;
using Clock = std::chrono::steady_clock;

// A folder of its own under the temporary directory, on the disk the data folder would be on.
class BenchFolder {
 public:
  BenchFolder() {
    std::random_device device;
    path_ = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(device()));
    std::filesystem::create_directories(path_);
  }
  ~BenchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::string Path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

// The step event of every scenario step, and the feedback step's event with five parameters.
void LogOne(int i) {
  if (i % 2 == 0) {
    Analytics::LogEvent("sequence_start", {{"sequence_name", std::string("recording")}});
    return;
  }
  Analytics::LogEvent("response_analysis", {{"response_time", 42.5},
                                            {"considerate_questions", std::string("True")},
                                            {"eye_contact", std::string("False")},
                                            {"calling_by_name", std::string("True")},
                                            {"active_listening_words", std::string("True")}});
}

// Times each LogEvent of the loop, `pause` apart, and reports the percentiles.
void Measure(benchmark::State& state, std::chrono::microseconds pause) {
  std::vector<double> micros;
  micros.reserve(size_t(state.max_iterations));
  int i = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    LogOne(i++);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (pause.count() > 0) {
      state.PauseTiming();
      std::this_thread::sleep_for(pause);
      state.ResumeTiming();
    }
  }
  ReportLatency(state, micros);
  state.SetItemsProcessed(state.iterations());
}

void BM_LocalLog(benchmark::State& state) {
  BenchFolder folder;
  Analytics::SetSinkPath(folder.Path() + "/analytics.jsonl");
  Measure(state, std::chrono::microseconds(state.range(0)));
}

// Delivery without a secret sends nothing: the outbox alone, with the thread's checkpoints.
void BM_OutboxDeliveryIdle(benchmark::State& state) {
  BenchFolder folder;
  Analytics::UseOutbox(folder.Path(), {"1:1:android:1", "", "", "http://127.0.0.1:9/mp/collect"});
  Measure(state, std::chrono::microseconds(state.range(0)));
  Analytics::FinishDelivery(0ms);
}

void BM_OutboxDelivering(benchmark::State& state) {
  BenchFolder folder;
  velmora::test::LoopbackHttpServer server;
  server.Route("/mp/collect", 204, "");
  Analytics::UseOutbox(folder.Path(), {"1:1:android:1", "", "bench-secret", server.Url("/mp/collect")});
  Measure(state, std::chrono::microseconds(state.range(0)));
  Analytics::FinishDelivery(10s);
  state.counters["requests"] = double(server.Requests().size());
}

BENCHMARK(BM_LocalLog)->Arg(0)->Iterations(20000)->Unit(benchmark::kMicrosecond)->ArgName("pause_us");
BENCHMARK(BM_LocalLog)->Arg(1000)->Iterations(3000)->Unit(benchmark::kMicrosecond)->ArgName("pause_us");
BENCHMARK(BM_OutboxDeliveryIdle)->Arg(0)->Iterations(20000)->Unit(benchmark::kMicrosecond)->ArgName("pause_us");
BENCHMARK(BM_OutboxDeliveryIdle)->Arg(1000)->Iterations(3000)->Unit(benchmark::kMicrosecond)->ArgName("pause_us");
BENCHMARK(BM_OutboxDelivering)->Arg(0)->Iterations(20000)->Unit(benchmark::kMicrosecond)->ArgName("pause_us");
BENCHMARK(BM_OutboxDelivering)->Arg(1000)->Iterations(3000)->Unit(benchmark::kMicrosecond)->ArgName("pause_us");

}  // namespace

int main(int argc, char** argv) { return RunWithErrorsLoggedOnly(argc, argv); }
