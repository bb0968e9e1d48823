#pragma once
// Which analytics backend a run uses, and where the cloud backend delivers: the Google
// Analytics 4 Measurement Protocol, as a Firebase app (firebase app id) or a web stream
// (measurement id). Each setting comes from the environment, else from the settings file:
//   VELMORA_GA4_FIREBASE_APP_ID  analytics.firebase_app_id
//   VELMORA_GA4_MEASUREMENT_ID   analytics.measurement_id   (used when no firebase app id is set)
//   VELMORA_GA4_API_SECRET       analytics.api_secret       (secret: never logged or shown)
//   VELMORA_GA4_ENDPOINT         analytics.endpoint         (default: the service's collect URL)
#include <chrono>
#include <string>
#include <string_view>

namespace platform::analytics {

/// Where a run's events go: the local log (default) or the outbox delivered to the cloud.
enum class Backend { Local, Ga4 };

/// Reads "local" or "ga4" (the --analytics option); false for anything else.
bool ParseBackend(std::string_view name, Backend& out);

/// How long delivery waits; tests shorten these.
struct DeliveryTiming {
  /// Wait after the first failure; each further failure doubles it, up to longestRetry. Each
  /// wait is drawn between half of that and all of it, so many clients do not retry together.
  std::chrono::milliseconds firstRetry{1000};
  std::chrono::milliseconds longestRetry{std::chrono::minutes(10)};
  /// How often an idle delivery looks for events that another process added, or tries again
  /// to take the outbox's lock when another process holds it.
  std::chrono::milliseconds poll{5000};
  /// Longest one request may take.
  std::chrono::milliseconds requestTimeout{30'000};
  /// How long events that arrive while delivery is idle are given to gather into one batch.
  std::chrono::milliseconds gather{100};
};

/// Where delivery posts and as whom.
struct DeliveryConfig {
  /// The Firebase app's id ("1:123:android:abc"); empty for a web stream.
  std::string firebaseAppId;
  /// The web stream's measurement id ("G-XXXXXXX"), used when firebaseAppId is empty.
  std::string measurementId;
  /// The stream's API secret: only CollectUrl puts it anywhere.
  std::string apiSecret;
  /// The collect URL, without the ids and the secret.
  std::string endpoint;

  /// The settings of this deployment, from the environment or the settings file.
  static DeliveryConfig Load();
  /// What delivery still needs, naming the variable and setting to fill in; empty when complete.
  std::string Missing() const;
  /// True when events go as a Firebase app's (app_instance_id), false for a web stream (client_id).
  bool FirebaseApp() const { return !firebaseAppId.empty(); }
  /// The URL to post to, secret included: never log it.
  std::string CollectUrl() const;
  /// The endpoint without user info or query: the form for messages.
  std::string LoggableEndpoint() const;
};

}  // namespace platform::analytics
