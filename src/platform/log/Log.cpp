/*
 * Sends each log line to two places: the innermost living LogCapture, if there is one, and stderr
 * through spdlog. Recording comes first and ignores the print level, so tests see lines that are
 * not printed. Captured lines sit in a store keyed by the capture's address, and one mutex guards
 * both that store and the current capture pointer.
 */
#include "platform/log/Log.h"

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
LogCapture* g_capture = nullptr;
LogLevel g_printLevel = LogLevel::Info;

struct CaptureStore {
  std::vector<std::pair<LogCapture*, std::vector<LogLine>>> stores;
  // Finds the capture's lines, adding an empty entry when it has none. The reference can dangle
  // once another entry is added or dropped, so callers use it while holding g_mutex.
  std::vector<LogLine>& For(LogCapture* c) {
    for (auto& [owner, lines] : stores)
      if (owner == c) return lines;
    stores.emplace_back(c, std::vector<LogLine>{});
    return stores.back().second;
  }
  void Drop(LogCapture* c) {
    std::erase_if(stores, [c](const auto& entry) { return entry.first == c; });
  }
};
CaptureStore g_store;

spdlog::logger& Printer() {
  // Built on the first printed line and kept, because spdlog registers loggers by name and throws
  // if the same name is created twice.
  static auto logger = [] {
    auto l = spdlog::stderr_color_mt("velmora");
    l->set_pattern("[%^%l%$] %v");
    l->set_level(spdlog::level::info);
    return l;
  }();
  return *logger;
}

}  // namespace

void detail_RecordLine(LogLevel level, std::string_view text) {
  std::lock_guard lock(g_mutex);
  if (g_capture) g_store.For(g_capture).push_back({level, std::string(text)});
}

namespace Log {

void Write(LogLevel level, std::string_view text) {
  detail_RecordLine(level, text);
  // With the print level at Off (3), even Error (2) is below it and nothing is printed.
  if (level < g_printLevel) return;
  switch (level) {
    case LogLevel::Info: Printer().info("{}", text); break;
    case LogLevel::Warning: Printer().warn("{}", text); break;
    case LogLevel::Error: Printer().error("{}", text); break;
    case LogLevel::Off: break;
  }
}
void Info(std::string_view text) { Write(LogLevel::Info, text); }
void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Error(std::string_view text) { Write(LogLevel::Error, text); }
void SetPrintLevel(LogLevel level) { g_printLevel = level; }

// Matching is case-sensitive, and `out` keeps its value when the name is unknown.
bool ParseLevel(std::string_view name, LogLevel& out) {
  if (name == "info") out = LogLevel::Info;
  else if (name == "warning") out = LogLevel::Warning;
  else if (name == "error") out = LogLevel::Error;
  else if (name == "off") out = LogLevel::Off;
  else return false;
  return true;
}

}  // namespace Log

// Remembers the capture that was current so the destructor can reinstate it. Nested captures must
// therefore end in reverse order of creation.
LogCapture::LogCapture() {
  std::lock_guard lock(g_mutex);
  outer_ = g_capture;
  g_capture = this;
  g_store.For(this);
}

LogCapture::~LogCapture() {
  std::lock_guard lock(g_mutex);
  g_capture = outer_;
  g_store.Drop(this);
}

std::vector<LogLine> LogCapture::Lines() const {
  std::lock_guard lock(g_mutex);
  // The copy is made before the lock is released, so the caller's list is unaffected by later
  // logging.
  return g_store.For(const_cast<LogCapture*>(this));
}

bool LogCapture::Contains(std::string_view text) const { return Count(text) > 0; }

int LogCapture::Count(std::string_view text) const {
  // Works on a copy from Lines, which takes the lock itself; g_mutex is not recursive, so it must
  // not be held here.
  auto lines = Lines();
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const LogLine& l) { return l.text == text; }));
}

bool LogCapture::ContainsFragment(std::string_view fragment) const {
  auto lines = Lines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const LogLine& l) { return l.text.find(fragment) != std::string::npos; });
}

void LogCapture::Clear() {
  std::lock_guard lock(g_mutex);
  g_store.For(this).clear();
}

}  // namespace platform
