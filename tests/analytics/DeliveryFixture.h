#pragma once
// What the analytics tests share: a collection endpoint on the loopback server, a deployment
// that points at it, and counts of the event ids the server received and accepted.
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "platform/analytics/DeliveryConfig.h"
#include "platform/analytics/OutboxDelivery.h"
#include "support/LoopbackHttpServer.h"

namespace velmora::test::analytics {

using namespace std::chrono_literals;
using nlohmann::json;

constexpr const char* kCollectPath = "/mp/collect";
constexpr const char* kFirebaseAppId = "1:1234567890:android:0a1b2c3d4e5f";
constexpr const char* kSecret = "Sx7-never-shown-5ecret";

/// The deployment that delivers to `server`'s collect path.
inline platform::analytics::DeliveryConfig ConfigFor(const LoopbackHttpServer& server) {
  return {kFirebaseAppId, "", kSecret, server.Url(kCollectPath)};
}

/// Retries quickly, so that a test sees several tries in a fraction of a second.
inline platform::analytics::DeliveryTiming Quick() { return {40ms, 400ms, 50ms, 10s, 5ms}; }

/// Polls `condition` until it holds or 30 s have passed; returns whether it held.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

/// The events of a request body, or an empty array when it is not a batch.
inline json EventsOf(const LoopbackHttpServer::Request& request) {
  const json body = json::parse(request.body, nullptr, false);
  return body.is_object() && body.contains("events") ? body["events"] : json::array();
}

/// How often each event id reached the server in a request: any request, or only those it
/// answered with `status` (the tests' deliveries are answered 204, their failures never are).
inline std::map<std::string, int> IdCounts(const LoopbackHttpServer& server, std::optional<int> status = {}) {
  std::map<std::string, int> counts;
  for (const auto& request : server.Requests()) {
    if (status && request.answeredStatus != *status) continue;
    for (const auto& event : EventsOf(request)) ++counts[event["params"].value("event_id", "")];
  }
  return counts;
}

}  // namespace velmora::test::analytics
