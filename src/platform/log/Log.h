#pragma once
// The application's log: fixed message texts at three levels, written to stderr through spdlog
// and, while a LogCapture lives, recorded for tests.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class LogLevel { Info = 0, Warning = 1, Error = 2, Off = 3 };

/// One line as it was logged.
struct LogLine {
  LogLevel level;
  std::string text;
};

namespace Log {
/// Logs an informational line.
void Info(std::string_view text);
/// Logs a warning: something is missing or odd and the operation goes on without it.
void Warning(std::string_view text);
/// Logs an error: an operation failed.
void Error(std::string_view text);
/// Logs at a given level.
void Write(LogLevel level, std::string_view text);
/// Lines below this level are not printed (they are still captured). Default Info.
void SetPrintLevel(LogLevel level);
/// Parses "info", "warning", "error" or "off"; false for anything else.
bool ParseLevel(std::string_view name, LogLevel& out);
}  // namespace Log

/// Records every line logged on any thread while it lives (captures nest; the innermost records).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// Every line logged since construction (a copy; safe while other threads log).
  std::vector<LogLine> Lines() const;
  /// True when some line's text equals `text` exactly.
  bool Contains(std::string_view text) const;
  /// Number of lines whose text equals `text` exactly.
  int Count(std::string_view text) const;
  /// True when some line's text contains `fragment`.
  bool ContainsFragment(std::string_view fragment) const;
  /// Forgets the lines recorded so far.
  void Clear();

 private:
  friend void detail_RecordLine(LogLevel, std::string_view);
  LogCapture* outer_;
};

}  // namespace platform
