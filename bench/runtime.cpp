// Runtime costs: frame-tick dispatch over many components, routine resumption with many waiting
// routines, and heap allocations in a steady frame.
#include <benchmark/benchmark.h>

#include "CountingAllocator.h"
#include "platform/scene/Engine.h"

namespace {

// Counts every hook dispatched to it, so the benchmark divides by real dispatches.
long g_dispatches = 0;

class Ticker : public platform::Component {
 protected:
  void OnFrame() override { ++g_dispatches; }
  void OnLateFrame() override { ++g_dispatches; }
  void OnFixedTick() override { ++g_dispatches; }
};

platform::Routine EveryFrame(long& count) {
  while (true) {
    co_await platform::NextFrame();
    ++count;
  }
}

constexpr int kCount = 10000;

void BM_FrameTickDispatch(benchmark::State& state) {
  platform::Engine engine;
  auto& scene = engine.CreateScene("bench");
  for (int i = 0; i < kCount; ++i) scene.CreateRoot("n").AddComponent<Ticker>();
  engine.RunFrames(3);
  const long before = g_dispatches;
  for (auto _ : state) engine.Step();
  // A frame dispatches the frame and late-frame ticks and, on most frames, a fixed tick; the
  // figure is the cost of the whole frame over the hooks it actually dispatched.
  state.counters["ns_per_dispatch"] =
      benchmark::Counter(double(g_dispatches - before), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameTickDispatch)->Unit(benchmark::kMicrosecond);

void BM_RoutineResumption(benchmark::State& state) {
  platform::Engine engine;
  auto& owner = engine.CreateScene("bench").CreateRoot("owner").AddComponent<Ticker>();
  long resumed = 0;
  for (int i = 0; i < kCount; ++i) owner.StartRoutine(EveryFrame(resumed));
  engine.RunFrames(3);
  for (auto _ : state) engine.Step();
  state.counters["ns_per_resumption"] =
      benchmark::Counter(double(state.iterations()) * kCount, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  benchmark::DoNotOptimize(resumed);
}
BENCHMARK(BM_RoutineResumption)->Unit(benchmark::kMicrosecond);

void BM_SteadyFrameAllocations(benchmark::State& state) {
  platform::Engine engine;
  auto& scene = engine.CreateScene("bench");
  long resumed = 0;
  for (int i = 0; i < kCount; ++i) {
    auto& t = scene.CreateRoot("n").AddComponent<Ticker>();
    t.StartRoutine(EveryFrame(resumed));
  }
  engine.RunFrames(10);
  long frames = 0;
  long before = bench_support::allocations.load();
  for (auto _ : state) {
    engine.Step();
    ++frames;
  }
  state.counters["allocations_per_frame"] = double(bench_support::allocations.load() - before) / double(frames);
}
BENCHMARK(BM_SteadyFrameAllocations)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
