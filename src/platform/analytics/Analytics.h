#pragma once
// Analytics events. By default they are appended to "analytics.jsonl" in the data folder, one
// JSON object per line {"event", "params", "time", "session"}, each line written whole before
// LogEvent returns, so that a crash loses none. A deployment delivers them to Google Analytics 4
// instead: each event is committed to the outbox in the data folder before LogEvent returns, and
// a delivery thread sends it (see OutboxDelivery).
#include <chrono>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "platform/analytics/DeliveryConfig.h"

namespace platform::Analytics {
using ParamValue = std::variant<std::string, double>;
using Params = std::vector<std::pair<std::string, ParamValue>>;

/// Logs one event with named parameters. Main thread only.
void LogEvent(const std::string& name, const Params& params = {});
/// The id of this run's session (16 hex digits); events' own ids start with it.
const std::string& SessionId();
/// Writes events to the local log at `path` from now on (default: data folder +
/// "/analytics.jsonl"), stopping any delivery at once.
void SetSinkPath(const std::string& path);
/// Commits events to the outbox in `folder` from now on and delivers them as `config` says (an
/// incomplete config is reported once; the events wait). False when no outbox can be opened
/// there; events then go to the local log in `folder`.
bool UseOutbox(const std::string& folder, const analytics::DeliveryConfig& config,
               const analytics::DeliveryTiming& timing = {});
/// Gives delivery up to `grace` to send what waits, then stops it; later events go to the local
/// log of the same folder. Nothing to do with the local log.
void FinishDelivery(std::chrono::milliseconds grace);

/// Events logged since start (or since ClearRecorded), for tests and summaries.
struct RecordedEvent {
  std::string name;
  Params params;
  double time;
};
const std::vector<RecordedEvent>& Recorded();
void ClearRecorded();
}  // namespace platform::Analytics
