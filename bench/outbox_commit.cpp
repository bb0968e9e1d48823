// What one commit of the analytics outbox (Outbox::Add) is made of: timed as built, and with
// SQLite's lock calls on the -shm file or its writes to the log made to do nothing (through the
// unix VFS's system-call hooks). Those two variants are unsafe and exist only here, to show how
// much of the time and of the tail is the kernel's. Events back to back or one per millisecond;
// the log is checkpointed and started again every 900 events, as the delivery thread does.
// Reports the 50th, 99th and 99.9th percentile of one Add in microseconds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Latency.h"
#include "platform/analytics/Outbox.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::analytics::Outbox;

enum Mode { kAsBuilt, kNoLocks, kNoWrites, kNeither };

// What the hooks skip, set only while the timed loop runs.
bool skipLocks = false;
bool skipWrites = false;
sqlite3_syscall_ptr realFcntl = nullptr;
sqlite3_syscall_ptr realPwrite = nullptr;

// The -shm file's lock bytes are 120-127; no other file of an outbox is locked there.
int Fcntl(int fd, int op, ...) {
  va_list args;
  va_start(args, op);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (skipLocks && op == F_SETLK) {
    const auto* lock = static_cast<const struct flock*>(arg);
    if (lock->l_start >= 120 && lock->l_start + lock->l_len <= 128) return 0;
  }
  return reinterpret_cast<int (*)(int, int, ...)>(realFcntl)(fd, op, arg);
}

// A frame is written as its 24-byte header and its 1 kB page.
ssize_t Pwrite(int fd, const void* data, size_t bytes, off_t offset) {
  if (skipWrites && (bytes == 24 || bytes == 1024)) return ssize_t(bytes);
  return reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(realPwrite)(fd, data, bytes, offset);
}

void HookSystemCalls() {
  static const bool hooked = [] {
    sqlite3_vfs* unix = sqlite3_vfs_find(nullptr);
    realFcntl = unix->xGetSystemCall(unix, "fcntl");
    unix->xSetSystemCall(unix, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(Fcntl));
    for (const char* name : {"pwrite64", "pwrite"})
      if (sqlite3_syscall_ptr real = unix->xGetSystemCall(unix, name)) {
        realPwrite = real;
        unix->xSetSystemCall(unix, name, reinterpret_cast<sqlite3_syscall_ptr>(Pwrite));
        break;
      }
    return true;
  }();
  (void)hooked;
}

void BM_OutboxAdd(benchmark::State& state) {
  HookSystemCalls();
  const auto mode = Mode(state.range(0));
  const auto pause = std::chrono::microseconds(state.range(1));
  std::random_device device;
  const auto folder = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(device()));
  std::filesystem::create_directories(folder);
  {
    const std::string path = (folder / Outbox::kFileName).string();
    auto outbox = Outbox::Open(path);
    auto checkpointer = Outbox::Open(path);
    const std::string params =
        R"({"active_listening_words":"True","calling_by_name":"True","considerate_questions":"True",)"
        R"("eye_contact":"False","response_time":42.5})";
    std::vector<double> micros;
    micros.reserve(size_t(state.max_iterations));
    int i = 0;
    skipLocks = mode == kNoLocks || mode == kNeither;
    skipWrites = mode == kNoWrites || mode == kNeither;
    for (auto _ : state) {
      const std::string id = "0123456789abcdef-" + std::to_string(++i);
      const auto start = Clock::now();
      outbox->Add(id, "response_analysis", params, i);
      micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      state.PauseTiming();
      // Without writes the log holds no frames to copy.
      if (!skipWrites && i % 900 == 0 && checkpointer->Checkpoint() > 0) outbox->RestartLog(i);
      if (pause.count() > 0) std::this_thread::sleep_for(pause);
      state.ResumeTiming();
    }
    skipLocks = skipWrites = false;
    ReportLatency(state, micros);
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// Arguments: what is skipped (a Mode), and the pause between events in microseconds.
BENCHMARK(BM_OutboxAdd)
    ->ArgsProduct({{kAsBuilt, kNoLocks, kNoWrites, kNeither}, {0}})
    ->ArgNames({"skip", "pause_us"})
    ->Iterations(20000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutboxAdd)
    ->ArgsProduct({{kAsBuilt, kNoLocks, kNoWrites, kNeither}, {1000}})
    ->ArgNames({"skip", "pause_us"})
    ->Iterations(3000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) { return RunWithErrorsLoggedOnly(argc, argv); }
