#pragma once
// The rules of the Google Analytics 4 Measurement Protocol that the outbox's delivery follows:
// which events it takes, how a request body is put together within its limits, and which
// answers show that the events were taken.
#include <chrono>
#include <cstddef>
#include <span>
#include <string>

#include "platform/analytics/Outbox.h"
#include "platform/net/HttpCall.h"

namespace platform::analytics::MeasurementProtocol {

/// Events in one request.
constexpr size_t kMaxEventsPerRequest = 25;
/// Parameters of one event, the event id included.
constexpr size_t kMaxParamsPerEvent = 25;
/// Characters of an event or parameter name.
constexpr size_t kMaxNameLength = 40;
/// Characters of a string parameter value.
constexpr size_t kMaxStringLength = 100;
/// A request body is always shorter than this many bytes.
constexpr size_t kMaxBodyBytes = 130'000;
/// Oldest event the service takes.
constexpr std::chrono::hours kMaxAge{72};
/// The parameter that carries an event's own id.
constexpr const char* kEventIdParam = "event_id";
/// Where events go unless the deployment says otherwise.
constexpr const char* kDefaultEndpoint = "https://www.google-analytics.com/mp/collect";

/// Why the service would refuse `event` or cut part of it (naming the name, parameter or value
/// at fault and the limit); empty when it takes it whole.
std::string CheckEvent(const OutboxEvent& event);

/// Who the events come from: a Firebase app's instance, or a web stream's client.
struct Origin {
  std::string instanceId;
  bool firebaseApp = true;
};

/// One request body and how many of the given events it holds (the first ones).
struct Batch {
  std::string body;
  size_t events = 0;
};

/// A body with as many of `events` as fit, in order: at most kMaxEventsPerRequest and shorter
/// than kMaxBodyBytes. Each event carries its id and its timestamp_micros. Every event given
/// must have passed CheckEvent; one always fits.
Batch BuildBatch(const Origin& origin, std::span<const OutboxEvent> events);

/// What an answer means for the events of the request.
struct Verdict {
  /// Taken: they may leave the outbox.
  bool delivered = false;
  /// Why they were not (status, redirect, an HTML page, a body that is not JSON), naming the
  /// endpoint without its query; empty when delivered.
  std::string problem;
  /// What a validating endpoint said about the events, when it said anything.
  std::string messages;
};

/// Judges `answer` to a POST to `loggableEndpoint`: delivered only on a 2xx status with an
/// empty or JSON body. A redirect, an HTML page (a network's login page answers so) or a body
/// that is too long are failures.
Verdict Judge(const HttpCall::Answer& answer, const std::string& loggableEndpoint);

}  // namespace platform::analytics::MeasurementProtocol
