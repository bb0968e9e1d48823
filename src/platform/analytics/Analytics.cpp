#include "platform/analytics/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <random>

#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "platform/time/Time.h"

namespace platform::Analytics {
namespace {
struct Sink {
  std::string path;
  int fd = -1;
  std::vector<RecordedEvent> recorded;
  ~Sink() {
    if (fd >= 0) ::close(fd);
  }
};
Sink& S() {
  static Sink sink;
  return sink;
}

std::string NewSessionId() {
  std::random_device device;
  std::mt19937_64 gen(device() ^ std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(gen()));
  return buffer;
}

bool Open() {
  Sink& s = S();
  if (s.fd >= 0) return true;
  if (s.path.empty()) s.path = Paths::DataFolder() + "/analytics.jsonl";
  s.fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (s.fd < 0) Log::Error("Cannot open the analytics log " + s.path);
  return s.fd >= 0;
}
}  // namespace

const std::string& SessionId() {
  static const std::string id = NewSessionId();
  return id;
}

void SetSinkPath(const std::string& path) {
  Sink& s = S();
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  s.path = path;
}

void LogEvent(const std::string& name, const Params& params) {
  nlohmann::json p = nlohmann::json::object();
  for (auto& [key, value] : params) {
    if (auto* text = std::get_if<std::string>(&value)) p[key] = *text;
    else p[key] = std::get<double>(value);
  }
  double time = Time::GameTimeExact();
  nlohmann::json line = {{"event", name}, {"params", p}, {"time", time}, {"session", SessionId()}};
  S().recorded.push_back({name, params, time});
  if (!Open()) return;
  // One write per event on an O_APPEND descriptor: the line reaches the file (and survives a
  // crash of this process) before LogEvent returns, and concurrent writers never interleave.
  std::string text = line.dump() + "\n";
  if (::write(S().fd, text.data(), text.size()) != ssize_t(text.size())) Log::Error("Cannot write to the analytics log " + S().path);
}

const std::vector<RecordedEvent>& Recorded() { return S().recorded; }
void ClearRecorded() { S().recorded.clear(); }

}  // namespace platform::Analytics
