#pragma once
// What the latency benches share: the percentiles of one timed call, and a main that logs only
// errors, so that the lines of the code under test do not drown the table.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "platform/log/Log.h"

/// Sorts `micros` (one call each) and reports their 50th, 99th and 99.9th percentile and the
/// longest as counters, in microseconds.
inline void ReportLatency(benchmark::State& state, std::vector<double>& micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  const auto at = [&](double fraction) { return micros[std::min(micros.size() - 1, size_t(fraction * double(micros.size())))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["p999_us"] = at(0.999);
  state.counters["max_us"] = micros.back();
}

/// Runs the registered benchmarks with only errors logged; returns the exit code.
inline int RunWithErrorsLoggedOnly(int argc, char** argv) {
  platform::Log::SetPrintLevel(platform::LogLevel::Error);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
