/*
 * Records each event in memory and writes it to one of two places, both held in a single
 * process-wide Sink. LogEvent tries the outbox first when there is one, and wakes its delivery
 * after a successful add; otherwise the event goes to the local log. UseOutbox sets the outbox and
 * its delivery together, and SetSinkPath and FinishDelivery drop them together, so an outbox never
 * stands without a delivery to wake. Nothing here locks the Sink.
 */
#include "platform/analytics/Analytics.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <random>

#include "platform/analytics/LocalLog.h"
#include "platform/analytics/Outbox.h"
#include "platform/analytics/OutboxDelivery.h"
#include "platform/log/Log.h"
#include "platform/settings/Paths.h"
#include "platform/time/Time.h"

namespace platform::Analytics {
namespace {

using nlohmann::json;

struct Sink {
  std::unique_ptr<analytics::LocalLog> local;
  std::shared_ptr<analytics::Outbox> outbox;
  std::unique_ptr<analytics::OutboxDelivery> delivery;
  std::uint64_t eventsLogged = 0;
  std::vector<RecordedEvent> recorded;
};
Sink& S() {
  static Sink sink;
  return sink;
}

// Created on first use, so a sink path chosen before the first event keeps the default log from
// being made.
analytics::LocalLog& Local() {
  Sink& s = S();
  if (!s.local) s.local = std::make_unique<analytics::LocalLog>(Paths::DataFolder() + "/analytics.jsonl");
  return *s.local;
}

std::string NewSessionId() {
  std::random_device device;
  std::mt19937_64 gen(device() ^ std::uint64_t(std::chrono::system_clock::now().time_since_epoch().count()));
  // 16 hex digits and the terminating zero; %016llx pads small numbers, so the id's length is
  // fixed.
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(gen()));
  return buffer;
}

std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// With the replace handler, invalid UTF-8 in a name or value becomes a replacement character; the
// default handler would throw out of LogEvent.
std::string Text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

const std::string& SessionId() {
  static const std::string id = NewSessionId();
  return id;
}

void SetSinkPath(const std::string& path) {
  Sink& s = S();
  // The delivery goes before the Sink's reference to the outbox it works on.
  s.delivery.reset();
  s.outbox.reset();
  s.local = std::make_unique<analytics::LocalLog>(path);
}

bool UseOutbox(const std::string& folder, const analytics::DeliveryConfig& config,
               const analytics::DeliveryTiming& timing) {
  // Done before the outbox is opened, so that on failure events already go to the local log in
  // `folder`.
  SetSinkPath(folder + "/analytics.jsonl");
  const std::string path = folder + "/" + analytics::Outbox::kFileName;
  std::shared_ptr<analytics::Outbox> outbox = analytics::Outbox::Open(path);
  if (!outbox) return false;
  if (const std::string missing = config.Missing(); !missing.empty())
    Log::Error("Analytics events are kept in the outbox " + path + " but not delivered: delivery needs " + missing);
  Sink& s = S();
  // The Sink takes its own reference first, because the next line moves `outbox` away.
  s.outbox = outbox;
  s.delivery = std::make_unique<analytics::OutboxDelivery>(std::move(outbox), config, timing);
  return true;
}

void FinishDelivery(std::chrono::milliseconds grace) {
  Sink& s = S();
  if (s.delivery) s.delivery->Finish(grace);
  s.delivery.reset();
  // The local log is left alone, so the next LogEvent finds no outbox and falls through to it.
  s.outbox.reset();
}

void LogEvent(const std::string& name, const Params& params) {
  json p = json::object();
  for (auto& [key, value] : params) {
    if (auto* text = std::get_if<std::string>(&value)) p[key] = *text;
    else p[key] = std::get<double>(value);
  }
  const double time = Time::GameTimeExact();
  Sink& s = S();
  s.recorded.push_back({name, params, time});
  // Counts from 1 and is not reset by ClearRecorded, so event ids within a session do not repeat:
  // the third event's id ends in "-3" even after a clear.
  ++s.eventsLogged;
  const std::string id = SessionId() + "-" + std::to_string(s.eventsLogged);
  if (s.outbox && s.outbox->Add(id, name, Text(p), NowMicros())) {
    s.delivery->Wake();
    return;
  }
  // The local log also takes what the outbox could not, so an event is kept either way.
  Local().Append(Text({{"event", name}, {"params", p}, {"time", time}, {"session", SessionId()}}));
}

const std::vector<RecordedEvent>& Recorded() { return S().recorded; }
void ClearRecorded() { S().recorded.clear(); }

}  // namespace platform::Analytics
