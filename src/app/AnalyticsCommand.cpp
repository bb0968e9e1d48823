// `velmora analytics status [--data DIR]`: what waits in the analytics outbox of a data folder
// (how many events, the oldest, the last delivery error), where delivery goes (never showing the
// API secret) and how many events the local log holds. Exit code 0, or 1 when the outbox cannot
// be read.
#include <ctime>
#include <filesystem>
#include <iostream>

#include "app/Command.h"
#include "app/DataFolderOption.h"
#include "platform/analytics/DeliveryConfig.h"
#include "platform/analytics/LocalLog.h"
#include "platform/analytics/Outbox.h"

namespace velmora::app {
namespace {

using platform::analytics::DeliveryConfig;
using platform::analytics::LocalLog;
using platform::analytics::Outbox;

// Takes microseconds since the Unix epoch; the integer division drops the part below a second, so
// 1'500'000 prints as 1970-01-01 00:00:01 UTC.
std::string UtcTime(std::int64_t micros) {
  const std::time_t seconds = std::time_t(micros / 1'000'000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &utc);
  return text;
}

std::string Events(std::int64_t count) { return std::to_string(count) + (count == 1 ? " event" : " events"); }

// Loads the configuration itself and takes nothing from the data folder, so its output is the same
// whatever --data names. The secret is only tested for being empty; its value never reaches the
// stream.
void PrintDelivery(std::ostream& out) {
  const DeliveryConfig config = DeliveryConfig::Load();
  out << "Delivery with --analytics ga4: ";
  if (config.FirebaseApp()) out << "Firebase app " << config.firebaseAppId;
  else if (!config.measurementId.empty()) out << "measurement id " << config.measurementId;
  else out << "no app id";
  out << ", API secret " << (config.apiSecret.empty() ? "missing" : "set") << ", endpoint "
      << config.LoggableEndpoint() << "\n";
  // An empty Missing() means nothing is lacking, and then the extra line is left out.
  if (const std::string missing = config.Missing(); !missing.empty()) out << "  delivery needs " << missing << "\n";
}

int PrintOutbox(const std::string& folder, std::ostream& out) {
  const std::string path = folder + "/" + Outbox::kFileName;
  std::string error;
  const auto outbox = Outbox::OpenForReading(path, error);
  if (!outbox) {
    // Looked at only after the open has failed, to tell a folder where no outbox was started (a
    // plain message, code 0) from a file that is there but cannot be read (the outbox's own error,
    // code 1).
    const bool missing = !std::filesystem::exists(path);
    out << (missing ? "No analytics outbox in " + folder + ": runs with --analytics ga4 start one" : error) << "\n";
    return missing ? 0 : 1;
  }
  const auto status = outbox->Status();
  out << "Analytics outbox " << path << "\n";
  out << "  waiting:       " << Events(status.waiting);
  // The oldest time is optional and is dereferenced only when present, unlike the last delivery
  // time below, where zero stands for never.
  if (status.oldestMicros) out << ", the oldest logged " << UtcTime(*status.oldestMicros);
  out << "\n";
  if (status.refused > 0)
    out << "  refused:       " << Events(status.refused) << " kept out of delivery (they break the protocol's limits)\n";
  out << "  last error:    "
      << (status.lastError.empty() ? "none" : status.lastError + " (" + UtcTime(status.lastErrorMicros) + ")") << "\n";
  out << "  last delivery: " << (status.lastDeliveryMicros ? UtcTime(status.lastDeliveryMicros) : "never") << "\n";
  return 0;
}

// The exit code comes from the outbox alone. Delivery settings and the local log are still printed
// when the outbox could not be read.
int Status(const std::string& folder) {
  const int code = PrintOutbox(folder, std::cout);
  PrintDelivery(std::cout);
  const std::string local = folder + "/analytics.jsonl";
  // Without a log file the line is left out instead of reporting 0 events; otherwise each entry
  // ReadLines returns counts as one event.
  if (std::filesystem::exists(local))
    std::cout << "Local log " << local << ": " << Events(std::int64_t(LocalLog::ReadLines(local).size())) << "\n";
  return code;
}

const CommandRegistration registration([](CLI::App& app, int& exitCode) {
  static DataFolderOption data;
  auto* analytics = app.add_subcommand("analytics", "Inspect the delivery of analytics events");
  analytics->require_subcommand(1);
  auto* status = analytics->add_subcommand("status", "Print the outbox size, the oldest event and the last error");
  data.AddTo(*status);
  // Use() has to run here, inside the callback, because the folder option is filled only during
  // parsing. The callback outlives this setup function, which is why the option object is static.
  status->callback([&exitCode] { exitCode = Status(data.Use()); });
});

}  // namespace
}  // namespace velmora::app
