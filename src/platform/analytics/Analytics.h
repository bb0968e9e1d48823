#pragma once
// Analytics events. The embedded sink appends JSON Lines to "analytics.jsonl" in the data
// folder, one object per event {"event", "params", "time", "session"}, flushed when logged so
// that a crash loses none.
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform::Analytics {
using ParamValue = std::variant<std::string, double>;
using Params = std::vector<std::pair<std::string, ParamValue>>;

/// Logs one event with named parameters.
void LogEvent(const std::string& name, const Params& params = {});
/// The id of this run's session.
const std::string& SessionId();
/// Writes events to `path` from now on (default: data folder + "/analytics.jsonl").
void SetSinkPath(const std::string& path);
/// Events logged since start (or since ClearRecorded), for tests and summaries.
struct RecordedEvent {
  std::string name;
  Params params;
  double time;
};
const std::vector<RecordedEvent>& Recorded();
void ClearRecorded();
}  // namespace platform::Analytics
